/*
 * Builds the report for a person. FormatText passes one string through each function in kSections
 * in turn, and each function appends its lines or nothing. Every section after the first opens
 * with a blank line, so a section that prints nothing leaves no gap. Wording follows the report's
 * path style for Windows. verbose adds stored patterns, the full search list, unread processes and
 * the power answer for the kind not requested.
 */
#include "tools/check/report_text.h"

#include "tools/check/report_words.h"

namespace velmora::check {
namespace {

bool Windows(const CheckReport& report) {
  return report.style == PathStyle::kWindows;
}

const FilterFact* FilterOnLine(const CheckReport& report, std::size_t line) {
  for (const FilterFact& f : report.filters) {
    if (f.line == line) return &f;
  }
  return nullptr;
}

// "line 7: */steam/*", the line as the user wrote it; the stored pattern too
// with --verbose.
std::string LineText(const CheckReport& report, const Match& match,
                     bool verbose) {
  // The line is shown as the user wrote it when its filter is found, and as the quoted stored
  // pattern otherwise; verbose adds the stored pattern after it.
  const FilterFact* f = FilterOnLine(report, match.line);
  std::string text = "line " + Number(match.line) + ": " +
                     (f ? U8(f->text) : Quoted(match.pattern));
  if (verbose) text += " (stored as " + Quoted(match.pattern) + ")";
  return text;
}

// --- The sections, in the order they are printed ---

void ConfigSection(const CheckReport& report, bool, std::string& out) {
  const ConfigFacts& config = report.config;
  out += "Configuration file: " + U8(config.path) +
         (config.given ? " (given with --config)" : "") + "\n";
  // encoding is dereferenced unchecked, so it must be set whenever problem is kNone; size falls
  // back to 0.
  if (config.problem == ConfigProblem::kNone) {
    out += "  Read: " + Number(config.size.value_or(0)) + " bytes, " +
           EncodingText(*config.encoding, Windows(report)) + ", " +
           Plural(config.lines, "line", "lines") + ".\n";
  } else {
    out += "  NOT READ: " + ProblemText(config) + ".\n";
    out +=
        "  Without a configuration Velmora has no filters, so nothing can "
        "keep the computer awake.\n";
  }
}

void FiltersSection(const CheckReport& report, bool verbose, std::string& out) {
  // The count comes from the decision while the lines come from the filter list; the heading ends
  // in a colon only when lines follow.
  out += "\nFilters: " + Number(report.decision.filter_count) +
         (report.filters.empty() ? ".\n" : ", from these lines:\n");
  for (const FilterFact& f : report.filters) {
    out += "  line " + Number(f.line) + ": " + U8(f.text);
    if (f.same_as_line) {
      out += " (the same filter as line " + Number(*f.same_as_line) + ")";
    }
    out += "\n";
    if (verbose) {
      out += "    " +
             std::string(f.regex ? "regular expression " : "wildcard, as ") +
             Quoted(f.pattern) + "\n";
    }
    // An invalid regular expression stays in the list, flagged with the compiler's message and
    // character offset.
    if (!f.compiles) {
      out += "    NEVER MATCHES: this is not a valid regular expression: " +
             f.compile_error + " (PCRE2's words, at character " +
             Number(f.compile_error_offset) + ")\n";
    }
  }
}

void NotesSection(const CheckReport& report, bool, std::string& out) {
  if (report.notes.empty()) return;
  out += "\nLines that may not do what you expect:\n";
  for (const Note& note : report.notes) {
    out += "  ";
    // The line prefix is left off when the note's line is 0 and for notes about lines outside the
    // section.
    if (note.line != 0 && note.kind != NoteKind::kLinesOutsideSection) {
      out += "line " + Number(note.line) + ": ";
    }
    out += NoteMessage(note) + ".\n";
  }
}

void WarningsSection(const CheckReport& report, bool, std::string& out) {
  std::string warnings;
  // Warnings are gathered separately so the heading appears only if one exists. Duplicates are
  // skipped so each shows once, and one filter can raise both warnings.
  for (const FilterFact& f : report.filters) {
    if (f.same_as_line) continue;
    if (f.matches_empty) {
      warnings += "  line " + Number(f.line) + ": " + U8(f.text) +
                  " matches every path: Velmora never suspends while it is "
                  "listed.\n";
    }
    if (f.matches_velmora) {
      warnings += "  line " + Number(f.line) + ": " + U8(f.text) +
                  " matches Velmora's own path " + U8(report.velmora_path) +
                  ": Velmora sees itself running, so it never suspends.\n";
    }
  }
  if (!warnings.empty()) {
    out += "\nWARNING: filters that veto every run:\n" + warnings;
  }
}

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
  // same_view holds when this run and the service see alike, both full or both limited; only then
  // is the "cannot see those either" remark added.
  const bool same_view =
      (scan.privilege == Privilege::kFull && scan.service_privileged) ||
      (scan.privilege == Privilege::kLimited && !scan.service_privileged);
  const std::string either =
      same_view ? " (Velmora cannot see those either)" : "";
  if (scan.hidden > 0) {
    // Three cases: the service has privileges this run lacks, so rerun as root; on Windows the
    // unelevated task misses them too; otherwise a plain count with the shared remark.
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
  // An elevated check on Windows may see more than Velmora's unelevated task, so the difference is
  // pointed out.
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
    // TextOf can give null for an unread kind; the outcome's own text is then used.
    const char* why = TextOf(UnreadKindOf(p));
    out +=
        "    " + ProcessText(p) + ": " + (why ? why : TextOf(p.outcome)) + "\n";
  }
}

void ScanSection(const CheckReport& report, bool verbose, std::string& out) {
  out += "\n";
  // Exactly one of three summaries is printed: the --path answers, a failed snapshot, or the
  // running processes. The verbose search list follows in every case.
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

void DecisionSection(const CheckReport& report, bool verbose,
                     std::string& out) {
  const Decision& decision = report.decision;
  const std::string request = decision.hibernate ? "hibernation" : "sleep";
  std::string arguments = decision.arguments.empty()
                              ? "no arguments"
                              : "arguments " + Quoted(decision.arguments);
  out += "\n";
  // Without a veto the section ends here. For example, hibernate false with empty arguments reads
  // "asks for sleep (no arguments)".
  if (!decision.veto) {
    out +=
        "Decision: " + std::string(decision.hibernate ? "HIBERNATE" : "SLEEP") +
        ". No path matches a filter, so Velmora asks for " + request + " (" +
        arguments + ").\n";
    return;
  }
  out += "Decision: STAY AWAKE. Velmora makes no request, because\n    " +
         U8(decision.veto->path) + "\n      matches " +
         LineText(report, *decision.veto, verbose) + "\n";
  if (!decision.veto_processes.empty()) {
    out += "  Running from that path: ";
    for (std::size_t i = 0; i < decision.veto_processes.size(); ++i) {
      // The separator is skipped before the first process, so the list reads "a, b, c".
      out += (i ? ", " : "") + ProcessText(decision.veto_processes[i]);
    }
    out += ".\n";
  }
  if (verbose) {
    out +=
        "  This is the first match in Velmora's search order; --all lists "
        "every one.\n";
  }
  // Names the request the veto holds back, so the user sees what would happen without it.
  out += "  With " + arguments + " Velmora would otherwise ask for " + request +
         ".\n";
}

void EveryMatchSection(const CheckReport& report, bool verbose,
                       std::string& out) {
  // Printed only with --all; the decision above names just the first match.
  if (!report.all) return;
  out += "\nEvery match (" + Number(report.decision.matches.size()) + "):\n";
  for (const Match& match : report.decision.matches) {
    out += "    " + U8(match.path) + "\n      matches " +
           LineText(report, match, verbose) + "\n";
  }
}

// The locks against sleep, as `service` (Windows or logind) lists them.
void LocksText(const PowerStatus& status, bool windows,
               const std::string& service, std::string& out) {
  if (!status.locks_listed) {
    out += windows ? "  Programs that keep Windows awake are listed by "
                     "\"powercfg /requests\", which needs an elevated "
                     "prompt.\n"
                   : "  The locks held against sleep could not be listed.\n";
  }
  std::size_t shown = 0;
  for (const InhibitorLock& lock : status.locks) {
    // Only locks whose what mentions sleep are shown. A block lock makes the service refuse, and
    // any other mode is told as a short delay.
    if (lock.what.find("sleep") == std::string::npos) continue;
    ++shown;
    const std::string who = "\"" + lock.who + "\" (process " +
                            Number(lock.pid) + ", user id " + Number(lock.uid) +
                            ")";
    if (lock.mode == "block") {
      out += "  " + service + " would refuse: " + who +
             " holds a sleep lock: \"" + lock.why + "\".\n";
    } else {
      out += "  " + who + " delays sleep for a moment: \"" + lock.why + "\".\n";
    }
  }
  // The all-clear needs the list to have been read, so a status whose locks could not be listed
  // never claims that none are held.
  if (status.locks_listed && shown == 0) {
    out += "  No program holds a lock against sleep.\n";
  }
}

void SystemSection(const CheckReport& report, bool verbose, std::string& out) {
  if (!report.system.known) return;
  const PowerStatus& status = report.system.status;
  const bool windows = Windows(report);
  const std::string service = windows ? "Windows" : "logind";
  out += "\nWhat the system would do with a request:\n";
  if (!status.reached) {
    out += "  " + service + " could not be asked: " + status.problem + ".\n";
    return;
  }
  const bool hibernate = report.decision.hibernate;
  const PowerAnswer answer =
      hibernate ? status.can_hibernate : status.can_sleep;
  out += "  " + std::string(hibernate ? "Hibernation" : "Sleep") + ": " +
         TextOf(answer) + ".\n";
  const PowerAnswer other = hibernate ? status.can_sleep : status.can_hibernate;
  // The answer for the requested kind is always printed; the other kind's answer only with verbose
  // or when it is not available.
  if (verbose || other == PowerAnswer::kNotAvailable) {
    out += "  " + std::string(hibernate ? "Sleep" : "Hibernation") + ": " +
           TextOf(other) + ".\n";
  }
  LocksText(status, windows, service, out);
}

// Each section appends its lines, set apart from the section before by a
// blank line, or nothing when it has nothing to say.
using Section = void (*)(const CheckReport& report, bool verbose,
                         std::string& out);
// The order of this array is the order of the report; moving an entry moves its section and its
// leading blank line.
constexpr Section kSections[] = {
    ConfigSection, FiltersSection,  NotesSection,      WarningsSection,
    ScanSection,   DecisionSection, EveryMatchSection, SystemSection,
};

}  // namespace

std::string FormatText(const CheckReport& report, bool verbose) {
  std::string out;
  for (Section section : kSections) section(report, verbose, out);
  return out;
}

}  // namespace velmora::check
