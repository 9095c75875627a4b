#include "tools/check/report_text_parts.h"
#include "tools/check/report_words.h"

namespace velmora::check::text {
namespace {

void PathAnswersText(const CheckReport& report, bool verbose,
                     std::string& out) {
  out += "Paths: " + Plural(report.scan.paths.size(), "path", "paths") +
         " given with --path; no running program was looked at.\n";
  for (const PathAnswer& answer : report.path_answers) {
    out += "  " + U8(answer.path) + "\n";
    if (answer.matches.empty()) {
      out += "    no filter matches this path\n";
    }
    for (const Match& match : answer.matches) {
      out += "    matches " + LineText(report, match, verbose) + "\n";
    }
  }
}

// The processes whose path could not be read, by why, and whether Velmora,
// run as usual, would miss them too.
void UnreadText(const ScanFacts& scan, bool windows, std::string& out) {
  const bool same_view =
      (scan.privilege == Privilege::kFull && scan.service_privileged) ||
      (scan.privilege == Privilege::kLimited && !scan.service_privileged);
  const std::string either =
      same_view ? " (Velmora cannot see those either)" : "";
  if (scan.hidden > 0) {
    if (scan.service_privileged && scan.privilege != Privilege::kFull) {
      out += "  " +
             Plural(scan.hidden, "process of another user is",
                    "processes of other users are") +
             " hidden from you, but not from the service: run as root "
             "(sudo velmora-check) to see what the service sees.\n";
    } else if (windows && !scan.service_privileged) {
      out += "  " + Plural(scan.hidden, "process could", "processes could") +
             " not be opened without elevation; Velmora, run by its task "
             "as you, cannot see those either (a task set to run with "
             "highest privileges would).\n";
    } else {
      out += "  " + Plural(scan.hidden, "process is", "processes are") +
             " hidden from you" + either + ".\n";
    }
  }
  if (scan.ended > 0) {
    out += "  " + Plural(scan.ended, "process", "processes") +
           " ended while the list was read.\n";
  }
  if (scan.other_unreadable > 0) {
    out += "  " + Plural(scan.other_unreadable, "process", "processes") +
           " could not be read" + either + ".\n";
  }
}

void ProcessesText(const CheckReport& report, std::string& out) {
  const ScanFacts& scan = report.scan;
  const bool windows = Windows(report);
  out += "Processes: " + Number(scan.listed) + " running; the program of " +
         Number(scan.read) + " was read.\n";
  if (scan.kernel_threads > 0) {
    out += "  " +
           Plural(scan.kernel_threads, "is a kernel thread",
                  "are kernel threads") +
           ", which run no program file: nothing to match.\n";
  }
  UnreadText(scan, windows, out);
  if (windows && scan.privilege == Privilege::kFull &&
      !scan.service_privileged) {
    out +=
        "  You run elevated: Velmora's task, run as you without elevation, "
        "may see fewer processes than this.\n";
  }
  if (scan.left_out) {
    out += "  velmora-check itself (" + U8(*scan.left_out) +
           ") is left out, as Velmora would not see it.\n";
  }
  if (scan.velmora_added) {
    out += "  Velmora's own path is counted, as Velmora sees itself: " +
           U8(report.velmora_path) + "\n";
  }
}

// With --verbose: every path searched, and every process not read.
void SearchedText(const ScanFacts& scan, std::string& out) {
  out += "  Paths the decision is made on (" + Number(scan.paths.size()) +
         "), in Velmora's search order (paths sorted, and for each path "
         "the stored filters sorted):\n";
  for (const WideString& path : scan.paths) out += "    " + U8(path) + "\n";
  for (const ProcessFact& p : scan.processes) {
    // Kernel threads are counted above; they hide nothing.
    if (PathWasRead(p.outcome) || p.outcome == ProcessOutcome::kIdZero ||
        UnreadKindOf(p) == UnreadKind::kKernelThread) {
      continue;
    }
    const char* why = TextOf(UnreadKindOf(p));
    std::string reason = why ? why : TextOf(p.outcome);
    if (!why && p.outcome == ProcessOutcome::kQueryFailed) {
      reason +=
          ", or has " + Number(scan.path_capacity) + " characters or more";
    }
    out += "    " + ProcessText(p) + ": " + reason + "\n";
  }
}

}  // namespace

void ScanSection(const CheckReport& report, bool verbose, std::string& out) {
  out += "\n";
  if (report.scan.from_paths) {
    PathAnswersText(report, verbose, out);
  } else if (!report.scan.snapshot_taken) {
    out +=
        "Processes: the list of running programs could not be taken; "
        "Velmora then sees no program.\n";
  } else {
    ProcessesText(report, out);
  }
  if (verbose) SearchedText(report.scan, out);
}

}  // namespace velmora::check::text
