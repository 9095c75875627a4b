#include "tools/check/report_format.h"

#include "platform/text_codec.h"
#include "tools/check/json_writer.h"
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
  const FilterFact* f = FilterOnLine(report, match.line);
  std::string text = "line " + Number(match.line) + ": " +
                     (f ? U8(f->text) : Quoted(match.pattern));
  if (verbose) text += " (stored as " + Quoted(match.pattern) + ")";
  return text;
}

void JsonProcess(JsonWriter& json, const ProcessFact& p) {
  json.Begin('{');
  json.Key("id");
  json.Unsigned(p.id);
  json.Key("name");
  if (p.details && !p.details->name.empty()) {
    json.String(p.details->name);
  } else {
    json.Null();
  }
  json.Key("owner");
  if (p.details && !p.details->owner.empty()) {
    json.String(p.details->owner);
  } else {
    json.Null();
  }
  json.End('}');
}

void JsonMatch(JsonWriter& json, const Match& match) {
  json.Begin('{');
  json.Key("path");
  json.String(match.path);
  json.Key("filter");
  json.String(match.pattern);
  json.Key("line");
  json.Unsigned(match.line);
  json.End('}');
}

}  // namespace

std::string FormatText(const CheckReport& report, bool verbose) {
  std::string out;
  const bool windows = Windows(report);
  const ConfigFacts& config = report.config;
  out += "Configuration file: " + U8(config.path) +
         (config.given ? " (given with --config)" : "") + "\n";
  if (config.problem == ConfigProblem::kNone) {
    out += "  Read: " + Number(config.size.value_or(0)) + " bytes, " +
           EncodingText(*config.encoding, windows) + ", " +
           Plural(config.lines, "line", "lines") + ".\n";
  } else {
    out += "  NOT READ: " + ProblemText(config) + ".\n";
    out +=
        "  Without a configuration Velmora has no filters, so nothing can "
        "keep the computer awake.\n";
  }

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
    if (!f.compiles) {
      out += "    NEVER MATCHES: this is not a valid regular expression: " +
             f.compile_error + " (PCRE2's words, at character " +
             Number(f.compile_error_offset) + ")\n";
    }
  }

  if (!report.notes.empty()) {
    out += "\nLines that may not do what you expect:\n";
    for (const Note& note : report.notes) {
      out += "  ";
      if (note.line != 0 && note.kind != NoteKind::kLinesOutsideSection) {
        out += "line " + Number(note.line) + ": ";
      }
      out += NoteMessage(note) + ".\n";
    }
  }

  std::string warnings;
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
  if (!warnings.empty())
    out += "\nWARNING: filters that veto every run:\n" + warnings;

  const ScanFacts& scan = report.scan;
  out += "\n";
  if (scan.from_paths) {
    out += "Paths: " + Plural(scan.paths.size(), "path", "paths") +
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
  } else if (!scan.snapshot_taken) {
    out +=
        "Processes: the list of running programs could not be taken; "
        "Velmora then sees no program.\n";
  } else {
    out += "Processes: " + Number(scan.listed) + " running; the program of " +
           Number(scan.read) + " was read.\n";
    if (scan.kernel_threads > 0) {
      out += "  " +
             Plural(scan.kernel_threads, "is a kernel thread",
                    "are kernel threads") +
             ", which run no program file: nothing to match.\n";
    }
    const bool same_view =
        (scan.privilege == Privilege::kFull && scan.service_privileged) ||
        (scan.privilege == Privilege::kLimited && !scan.service_privileged);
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
               " hidden from you" +
               (same_view ? " (Velmora cannot see those either)" : "") + ".\n";
      }
    }
    if (scan.ended > 0) {
      out += "  " + Plural(scan.ended, "process", "processes") +
             " ended while the list was read.\n";
    }
    if (scan.other_unreadable > 0) {
      out += "  " + Plural(scan.other_unreadable, "process", "processes") +
             " could not be read" +
             (same_view ? " (Velmora cannot see those either)" : "") + ".\n";
    }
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
  if (verbose) {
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
      out += "    " + ProcessText(p) + ": " + (why ? why : TextOf(p.outcome)) +
             "\n";
    }
  }

  const Decision& decision = report.decision;
  const std::string request = decision.hibernate ? "hibernation" : "sleep";
  std::string arguments = decision.arguments.empty()
                              ? "no arguments"
                              : "arguments " + Quoted(decision.arguments);
  out += "\n";
  if (decision.veto) {
    out += "Decision: STAY AWAKE. Velmora makes no request, because\n    " +
           U8(decision.veto->path) + "\n      matches " +
           LineText(report, *decision.veto, verbose) + "\n";
    if (!decision.veto_processes.empty()) {
      out += "  Running from that path: ";
      for (std::size_t i = 0; i < decision.veto_processes.size(); ++i) {
        out += (i ? ", " : "") + ProcessText(decision.veto_processes[i]);
      }
      out += ".\n";
    }
    if (verbose) {
      out +=
          "  This is the first match in Velmora's search order; --all lists "
          "every one.\n";
    }
    out += "  With " + arguments + " Velmora would otherwise ask for " +
           request + ".\n";
  } else {
    out +=
        "Decision: " + std::string(decision.hibernate ? "HIBERNATE" : "SLEEP") +
        ". No path matches a filter, so Velmora asks for " + request + " (" +
        arguments + ").\n";
  }
  if (report.all) {
    out += "\nEvery match (" + Number(decision.matches.size()) + "):\n";
    for (const Match& match : decision.matches) {
      out += "    " + U8(match.path) + "\n      matches " +
             LineText(report, match, verbose) + "\n";
    }
  }

  // --- What the system would do with the request ---
  if (report.system.known) {
    const PowerStatus& status = report.system.status;
    const std::string service = windows ? "Windows" : "logind";
    out += "\nWhat the system would do with a request:\n";
    if (!status.reached) {
      out += "  " + service + " could not be asked: " + status.problem + ".\n";
    } else {
      const PowerAnswer answer =
          decision.hibernate ? status.can_hibernate : status.can_sleep;
      out += "  " + std::string(decision.hibernate ? "Hibernation" : "Sleep") +
             ": " + TextOf(answer) + ".\n";
      const PowerAnswer other =
          decision.hibernate ? status.can_sleep : status.can_hibernate;
      if (verbose || other == PowerAnswer::kNotAvailable) {
        out += "  " +
               std::string(decision.hibernate ? "Sleep" : "Hibernation") +
               ": " + TextOf(other) + ".\n";
      }
      if (!status.locks_listed) {
        out += windows ? "  Programs that keep Windows awake are listed by "
                         "\"powercfg /requests\", which needs an elevated "
                         "prompt.\n"
                       : "  The locks held against sleep could not be "
                         "listed.\n";
      }
      std::size_t shown = 0;
      for (const InhibitorLock& lock : status.locks) {
        if (lock.what.find("sleep") == std::string::npos) continue;
        ++shown;
        const std::string who = "\"" + lock.who + "\" (process " +
                                Number(lock.pid) + ", user id " +
                                Number(lock.uid) + ")";
        if (lock.mode == "block") {
          out += "  " + service + " would refuse: " + who +
                 " holds a sleep lock: \"" + lock.why + "\".\n";
        } else {
          out += "  " + who + " delays sleep for a moment: \"" + lock.why +
                 "\".\n";
        }
      }
      if (status.locks_listed && shown == 0) {
        out += "  No program holds a lock against sleep.\n";
      }
    }
  }
  return out;
}

std::string FormatJson(const CheckReport& report) {
  JsonWriter json;
  json.Begin('{');

  const ConfigFacts& config = report.config;
  json.Key("config");
  json.Begin('{');
  json.Key("path");
  json.String(config.path);
  json.Key("given");
  json.Bool(config.given);
  json.Key("read");
  json.Bool(config.problem == ConfigProblem::kNone);
  json.Key("problem");
  if (config.problem == ConfigProblem::kNone) {
    json.Null();
  } else {
    json.Ascii(NameOf(config.problem));
  }
  json.Key("message");
  json.Utf8(ProblemText(config));
  json.Key("error");
  if (config.error == kErrorUnknown) {
    json.Null();
  } else {
    json.Unsigned(config.error);
  }
  json.Key("size");
  if (config.size) {
    json.Unsigned(*config.size);
  } else {
    json.Null();
  }
  json.Key("encoding");
  if (config.encoding) {
    json.Ascii(NameOf(*config.encoding));
  } else {
    json.Null();
  }
  json.Key("lines");
  json.Unsigned(config.lines);
  json.Key("filters_section");
  json.Bool(config.has_filters_section);
  json.End('}');

  json.Key("filters");
  json.Begin('[');
  for (const FilterFact& f : report.filters) {
    json.Begin('{');
    json.Key("line");
    json.Unsigned(f.line);
    json.Key("text");
    json.String(f.text);
    json.Key("kind");
    json.Ascii(f.regex ? "regexp" : "wildcard");
    json.Key("pattern");
    json.String(f.pattern);
    json.Key("same_as_line");
    if (f.same_as_line) {
      json.Unsigned(*f.same_as_line);
    } else {
      json.Null();
    }
    json.Key("compiles");
    json.Bool(f.compiles);
    json.Key("compile_error");
    if (f.compiles) {
      json.Null();
    } else {
      json.Begin('{');
      json.Key("message");
      json.Utf8(f.compile_error);
      json.Key("offset");
      json.Unsigned(f.compile_error_offset);
      json.End('}');
    }
    json.Key("matches_empty");
    json.Bool(f.matches_empty);
    json.Key("matches_velmora");
    json.Bool(f.matches_velmora);
    json.End('}');
  }
  json.End(']');

  json.Key("notes");
  json.Begin('[');
  for (const Note& note : report.notes) {
    json.Begin('{');
    json.Key("kind");
    json.Ascii(NameOf(note.kind));
    json.Key("line");
    json.Unsigned(note.line);
    json.Key("text");
    json.String(note.text);
    json.Key("count");
    json.Unsigned(note.count);
    json.Key("subject");
    if (note.kind == NoteKind::kEngineLimit) {
      json.String(note.subject);
    } else {
      json.Null();
    }
    json.Key("limit");
    if (note.kind == NoteKind::kEngineLimit) {
      json.Ascii(NameOf(note.outcome));
    } else {
      json.Null();
    }
    json.Key("message");
    json.Utf8(NoteMessage(note));
    json.End('}');
  }
  json.End(']');

  json.Key("velmora_path");
  json.String(report.velmora_path);

  const ScanFacts& scan = report.scan;
  json.Key("processes");
  json.Begin('{');
  json.Key("source");
  json.Ascii(scan.from_paths ? "paths" : "running");
  json.Key("snapshot_taken");
  json.Bool(scan.snapshot_taken);
  json.Key("listed");
  json.Unsigned(scan.listed);
  json.Key("read");
  json.Unsigned(scan.read);
  json.Key("unreadable");
  json.Unsigned(scan.unreadable);
  json.Key("kernel_threads");
  json.Unsigned(scan.kernel_threads);
  json.Key("hidden");
  json.Unsigned(scan.hidden);
  json.Key("ended");
  json.Unsigned(scan.ended);
  json.Key("other_unreadable");
  json.Unsigned(scan.other_unreadable);
  json.Key("privilege");
  json.Ascii(NameOf(scan.privilege));
  json.Key("service_privileged");
  json.Bool(scan.service_privileged);
  json.Key("left_out");
  if (scan.left_out) {
    json.String(*scan.left_out);
  } else {
    json.Null();
  }
  json.Key("velmora_added");
  json.Bool(scan.velmora_added);
  json.Key("paths");
  json.Begin('[');
  for (const WideString& path : scan.paths) json.String(path);
  json.End(']');
  json.Key("not_read");
  json.Begin('[');
  for (const ProcessFact& p : scan.processes) {
    if (PathWasRead(p.outcome) || p.outcome == ProcessOutcome::kIdZero) {
      continue;
    }
    json.Begin('{');
    json.Key("id");
    json.Unsigned(p.id);
    json.Key("reason");
    json.Ascii(NameOf(p.outcome));
    json.Key("why");
    json.Ascii(NameOf(UnreadKindOf(p)));
    json.Key("name");
    if (p.details && !p.details->name.empty()) {
      json.String(p.details->name);
    } else {
      json.Null();
    }
    json.Key("owner");
    if (p.details && !p.details->owner.empty()) {
      json.String(p.details->owner);
    } else {
      json.Null();
    }
    json.End('}');
  }
  json.End(']');
  json.End('}');

  json.Key("path_answers");
  if (scan.from_paths) {
    json.Begin('[');
    for (const PathAnswer& answer : report.path_answers) {
      json.Begin('{');
      json.Key("path");
      json.String(answer.path);
      json.Key("matches");
      json.Begin('[');
      for (const Match& match : answer.matches) JsonMatch(json, match);
      json.End(']');
      json.End('}');
    }
    json.End(']');
  } else {
    json.Null();
  }

  const Decision& decision = report.decision;
  json.Key("decision");
  json.Begin('{');
  json.Key("request");
  if (decision.veto) {
    json.Null();
  } else {
    json.Ascii(decision.hibernate ? "hibernate" : "sleep");
  }
  json.Key("arguments");
  json.String(decision.arguments);
  json.Key("hibernate");
  json.Bool(decision.hibernate);
  json.Key("filters");
  json.Unsigned(decision.filter_count);
  json.Key("veto");
  if (decision.veto) {
    JsonMatch(json, *decision.veto);
  } else {
    json.Null();
  }
  json.Key("veto_processes");
  json.Begin('[');
  for (const ProcessFact& p : decision.veto_processes) JsonProcess(json, p);
  json.End(']');
  json.Key("matches");
  if (report.all) {
    json.Begin('[');
    for (const Match& match : decision.matches) JsonMatch(json, match);
    json.End(']');
  } else {
    json.Null();
  }
  json.End('}');

  json.Key("system");
  if (!report.system.known) {
    json.Null();
  } else {
    const PowerStatus& status = report.system.status;
    json.Begin('{');
    json.Key("reached");
    json.Bool(status.reached);
    json.Key("problem");
    if (status.reached) {
      json.Null();
    } else {
      json.Utf8(status.problem);
    }
    json.Key("can_sleep");
    json.Ascii(NameOf(status.can_sleep));
    json.Key("can_hibernate");
    json.Ascii(NameOf(status.can_hibernate));
    json.Key("locks_listed");
    json.Bool(status.locks_listed);
    json.Key("locks");
    json.Begin('[');
    for (const InhibitorLock& lock : status.locks) {
      json.Begin('{');
      json.Key("what");
      json.Utf8(lock.what);
      json.Key("who");
      json.Utf8(lock.who);
      json.Key("why");
      json.Utf8(lock.why);
      json.Key("mode");
      json.Utf8(lock.mode);
      json.Key("uid");
      json.Unsigned(lock.uid);
      json.Key("pid");
      json.Unsigned(lock.pid);
      json.End('}');
    }
    json.End(']');
    json.End('}');
  }

  json.End('}');
  return json.Take();
}

}  // namespace velmora::check
