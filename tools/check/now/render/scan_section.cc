#include "tools/check/now/render/scan_section.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/check/now/render/program_words.h"
#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/section_parts.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check::render {
namespace {

// --- The text ---

// Why a process of `outcome` was not read, in plain words.
std::string ReasonText(ProcessOutcome outcome, const ScanFacts& scan) {
  std::string reason = TextOf(outcome);
  if (outcome == ProcessOutcome::kQueryFailed) {
    reason += ", or has " + Number(scan.path_capacity) + " characters or more";
  }
  return reason;
}

// The processes not read for `why`, by user ("user root: cron (612), sshd
// (701)"), wrapped, so that the default report names every one; for a
// reason the system does not give, with what Velmora's query met.
void NamedText(const ScanFacts& scan, UnreadKind why, std::string& out) {
  std::vector<std::pair<std::string, std::vector<std::string>>> by_owner;
  for (const ProcessFact& p : scan.processes) {
    if (PathWasRead(p.outcome) || p.outcome == ProcessOutcome::kIdZero ||
        UnreadKindOf(p) != why) {
      continue;
    }
    const std::string owner =
        p.details && !p.details->owner.empty() ? U8(p.details->owner) : "?";
    std::string name =
        p.details && !p.details->name.empty() ? U8(p.details->name) : "?";
    name += " (" + Number(p.id);
    if (why == UnreadKind::kOther) name += ": " + ReasonText(p.outcome, scan);
    name += ")";
    auto it = std::find_if(by_owner.begin(), by_owner.end(),
                           [&](const auto& e) { return e.first == owner; });
    if (it == by_owner.end()) it = by_owner.insert(by_owner.end(), {owner, {}});
    it->second.push_back(std::move(name));
  }
  for (const auto& [owner, names] : by_owner) {
    std::string line = "    user " + owner + ":";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string item =
          " " + names[i] + (i + 1 < names.size() ? "," : "");
      if (i > 0 && line.size() + item.size() > 78) {
        out += line + "\n";
        line = "     ";
      }
      line += item;
    }
    out += line + "\n";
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
    const std::string program = ProgramAnswerText(answer, report.style);
    if (!program.empty()) out += "    " + program + "\n";
  }
}

// The processes whose path could not be read, by why, and whether Velmora,
// run as usual, would miss them too.
void UnreadText(const ScanFacts& scan, bool windows, std::string& out) {
  const bool same_view =
      (scan.privilege == Privilege::kFull && scan.service_privileged) ||
      (scan.privilege == Privilege::kLimited && !scan.service_privileged &&
       !windows);
  const std::string either =
      same_view ? " (Velmora cannot see those either)" : "";
  if (scan.hidden > 0) {
    if (scan.service_privileged && scan.privilege != Privilege::kFull) {
      out += "  " +
             Plural(scan.hidden, "process of another user is",
                    "processes of other users are") +
             " hidden from you, but not from the service: run as root "
             "(sudo velmora-check) to see what the service sees.\n";
    } else if (windows && scan.privilege != Privilege::kFull) {
      out += "  " + Plural(scan.hidden, "process", "processes") +
             " could not be opened without elevation. Velmora's task for "
             "the whole computer (Velmora-system.xml, run as SYSTEM) sees " +
             (scan.hidden == 1 ? "it" : "them") +
             "; a task run as you without elevation (Velmora.xml) does "
             "not.\n";
    } else {
      out += "  " + Plural(scan.hidden, "process is", "processes are") +
             " hidden from you" + either + ".\n";
    }
    NamedText(scan, UnreadKind::kHidden, out);
  }
  if (scan.ended > 0) {
    out += "  " + Plural(scan.ended, "process", "processes") +
           " ended while the list was read.\n";
  }
  if (scan.other_unreadable > 0) {
    out += "  " + Plural(scan.other_unreadable, "process", "processes") +
           " could not be read" + either + ".\n";
    NamedText(scan, UnreadKind::kOther, out);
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
        "  You run elevated: this is close to what Velmora's SYSTEM task "
        "sees; a task run as you without elevation may see fewer "
        "processes.\n";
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
    out += "    " + ProcessText(p) + ": " +
           (why ? std::string(why) : ReasonText(p.outcome, scan)) + "\n";
  }
}

// --- The JSON ---

void VelmoraPathMember(JsonWriter& json, const CheckReport& report) {
  json.String("velmora_path", report.velmora_path);
}

// The processes whose path was not read, and why.
void NotReadArray(JsonWriter& json, const ScanFacts& scan) {
  json.BeginArray("not_read");
  for (const ProcessFact& p : scan.processes) {
    if (PathWasRead(p.outcome) || p.outcome == ProcessOutcome::kIdZero) {
      continue;
    }
    json.BeginObject();
    json.Unsigned("id", p.id);
    json.Text("reason", NameOf(p.outcome));
    json.Text("why", NameOf(UnreadKindOf(p)));
    NameAndOwner(json, p);
    json.EndObject();
  }
  json.EndArray();
}

void ProcessesMember(JsonWriter& json, const CheckReport& report) {
  const ScanFacts& scan = report.scan;
  json.BeginObject("processes");
  json.Text("source", scan.from_paths ? "paths" : "running");
  json.Bool("snapshot_taken", scan.snapshot_taken);
  json.Unsigned("listed", scan.listed);
  json.Unsigned("read", scan.read);
  json.Unsigned("unreadable", scan.unreadable);
  json.Unsigned("kernel_threads", scan.kernel_threads);
  json.Unsigned("hidden", scan.hidden);
  json.Unsigned("ended", scan.ended);
  json.Unsigned("other_unreadable", scan.other_unreadable);
  json.Text("privilege", NameOf(scan.privilege));
  json.Bool("service_privileged", scan.service_privileged);
  json.Unsigned("path_capacity", scan.path_capacity);
  json.StringOrNull("left_out", scan.left_out.has_value(),
                    scan.left_out.value_or(WideString{}));
  json.Bool("velmora_added", scan.velmora_added);
  json.BeginArray("paths");
  for (const WideString& path : scan.paths) json.String(path);
  json.EndArray();
  NotReadArray(json, scan);
  json.EndObject();
}

// What a running program from the path shows as, when the path names a
// file the platform could inspect.
void ProgramMember(JsonWriter& json, const PathAnswer& answer) {
  const ProgramView& view = answer.program;
  json.OrNull("program", view.kind != ProgramKind::kUnknown, [&] {
    json.BeginObject();
    json.Text("kind", NameOf(view.kind));
    json.String("real_path", view.real_path);
    json.StringOrNull("line", view.kind == ProgramKind::kScript, view.line);
    json.StringOrNull("interpreter", !view.interpreter.empty(),
                      view.interpreter);
    json.StringOrNull("command", !view.command.empty(), view.command);
    json.StringOrNull("runs_as", !view.runs_as.empty(), view.runs_as);
    json.Bool("runs_as_interpreter", view.runs_as_interpreter);
    json.Key("runs_as_matches");
    MatchArray(json, answer.runs_as_matches);
    json.EndObject();
  });
}

void PathAnswersMember(JsonWriter& json, const CheckReport& report) {
  json.OrNull("path_answers", report.scan.from_paths, [&] {
    json.BeginArray();
    for (const PathAnswer& answer : report.path_answers) {
      json.BeginObject();
      json.String("path", answer.path);
      json.Key("matches");
      MatchArray(json, answer.matches);
      ProgramMember(json, answer);
      json.EndObject();
    }
    json.EndArray();
  });
}

}  // namespace

void ScanText(const CheckReport& report, bool verbose, std::string& out) {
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

void ScanJson(JsonWriter& json, const CheckReport& report) {
  VelmoraPathMember(json, report);
  ProcessesMember(json, report);
  PathAnswersMember(json, report);
}

}  // namespace velmora::check::render
