#include "tools/check/report_format.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace velmora::check {
namespace {

std::string U8(std::u16string_view text) { return EncodeUtf8(text); }

// A text between double quotes, for the person reading the report.
std::string Quoted(std::u16string_view text) { return "\"" + U8(text) + "\""; }

std::string Number(std::size_t n) { return std::to_string(n); }

// --- Names and words for each kind, one table per enumeration ---

template <typename Enum>
struct Named {
  Enum value;
  const char* name;  // for --json
  const char* text;  // for a person
};

template <typename Enum, std::size_t N>
const Named<Enum>& Lookup(const Named<Enum> (&table)[N], Enum value) {
  for (const Named<Enum>& entry : table) {
    if (entry.value == value) return entry;
  }
  return table[0];  // unreachable while every table lists every value
}

constexpr Named<ConfigEncoding> kEncodings[] = {
    {ConfigEncoding::kUtf16Le, "utf-16le",
     "UTF-16 with byte-order mark (little-endian)"},
    {ConfigEncoding::kUtf8, "utf-8", "UTF-8 with byte-order mark"},
    {ConfigEncoding::kUtf16Be, "utf-16be",
     "UTF-16 with byte-order mark (big-endian)"},
    {ConfigEncoding::kAnsi, "ansi", nullptr},  // depends on the system
};

constexpr Named<ConfigProblem> kProblems[] = {
    {ConfigProblem::kNone, "none", "read"},
    {ConfigProblem::kNoPath, "no_path", "its path could not be found"},
    {ConfigProblem::kMissing, "missing", "there is no such file"},
    {ConfigProblem::kDirectory, "directory", "it is a folder, not a file"},
    {ConfigProblem::kHeldOpen, "held_open",
     "another program holds it open (Velmora opens it without sharing)"},
    {ConfigProblem::kAccessDenied, "access_denied", "access is denied"},
    {ConfigProblem::kOpenFailed, "open_failed", "it could not be opened"},
    {ConfigProblem::kTooSmall, "too_small", "it is too small"},
    {ConfigProblem::kTooLarge, "too_large", "it is too large"},
    {ConfigProblem::kReadFailed, "read_failed", "reading it failed"},
    {ConfigProblem::kDecodedEmpty, "decoded_empty",
     "its text is empty once decoded (it starts with a zero byte or unit)"},
};

constexpr Named<NoteKind> kNoteKinds[] = {
    {NoteKind::kSpacedFiltersHeader, "spaced_filters_header", nullptr},
    {NoteKind::kHiddenHeader, "hidden_header", nullptr},
    {NoteKind::kStrayByteOrderMark, "stray_byte_order_mark", nullptr},
    {NoteKind::kTrailingBlanks, "trailing_blanks", nullptr},
    {NoteKind::kSecondFiltersHeader, "second_filters_header", nullptr},
    {NoteKind::kSectionEnd, "section_end", nullptr},
    {NoteKind::kNoFiltersSection, "no_filters_section", nullptr},
    {NoteKind::kLinesOutsideSection, "lines_outside_section", nullptr},
    {NoteKind::kEmptyRegex, "empty_regexp", nullptr},
    {NoteKind::kOtherSystemPath, "other_system_path", nullptr},
    {NoteKind::kInlineComment, "inline_comment", nullptr},
    {NoteKind::kQuoted, "quoted", nullptr},
    {NoteKind::kLeadingTilde, "leading_tilde", nullptr},
    {NoteKind::kScript, "script", nullptr},
    {NoteKind::kStarRun, "star_run", nullptr},
    {NoteKind::kEngineLimit, "engine_limit", nullptr},
};

constexpr Named<ProcessOutcome> kOutcomes[] = {
    {ProcessOutcome::kAdded, "added", "read"},
    {ProcessOutcome::kDuplicate, "duplicate", "read (a path seen already)"},
    {ProcessOutcome::kIdZero, "id_zero", "the idle process, never opened"},
    {ProcessOutcome::kOpenFailed, "open_failed", "could not be opened"},
    {ProcessOutcome::kQueryFailed, "query_failed",
     "its path could not be read, or has 260 characters or more"},
    {ProcessOutcome::kEmptyPath, "empty_path", "it has no path"},
};

constexpr Named<UnreadKind> kUnreadKinds[] = {
    {UnreadKind::kKernelThread, "kernel_thread",
     "a kernel thread: it runs no program file"},
    {UnreadKind::kHidden, "hidden", "another user's: hidden from you"},
    {UnreadKind::kEnded, "ended", "it ended while being read"},
    {UnreadKind::kOther, "other", nullptr},
};

constexpr Named<SearchOutcome> kLimits[] = {
    {SearchOutcome::kMatchLimit, "match_limit", "its limit on steps"},
    {SearchOutcome::kDepthLimit, "depth_limit", "its limit on depth"},
    {SearchOutcome::kHeapLimit, "heap_limit", "its limit on memory"},
    {SearchOutcome::kOtherError, "other_error", "an error"},
    {SearchOutcome::kMatch, "match", "a match"},
    {SearchOutcome::kNoMatch, "no_match", "no match"},
};

constexpr Named<Privilege> kPrivileges[] = {
    {Privilege::kUnknown, "unknown", nullptr},
    {Privilege::kFull, "full", nullptr},
    {Privilege::kLimited, "limited", nullptr},
};

constexpr Named<PowerAnswer> kPowerAnswers[] = {
    {PowerAnswer::kUnknown, "unknown", "unknown"},
    {PowerAnswer::kYes, "yes", "available"},
    {PowerAnswer::kNo, "no", "not possible now"},
    {PowerAnswer::kNotAvailable, "na", "not available on this system"},
    {PowerAnswer::kChallenge, "challenge",
     "only with an administrator's authorization, which Velmora never asks "
     "for"},
};

bool Windows(const CheckReport& report) {
  return report.style == PathStyle::kWindows;
}

std::string EncodingText(ConfigEncoding encoding, bool windows) {
  if (encoding != ConfigEncoding::kAnsi) {
    return Lookup(kEncodings, encoding).text;
  }
  return windows ? "no byte-order mark, so read in Windows' ANSI code page"
                 : "UTF-8";
}

std::string SizeText(const ConfigFacts& config) {
  if (!config.size) return "";
  if (*config.size == kInvalidFileSize) {
    return " (4 GiB or more, or its size could not be obtained)";
  }
  return " (" + Number(*config.size) + " bytes)";
}

std::string ProblemText(const ConfigFacts& config) {
  std::string text = Lookup(kProblems, config.problem).text;
  switch (config.problem) {
    case ConfigProblem::kOpenFailed:
      if (config.error != kErrorUnknown) {
        text += " (error " + Number(config.error) + ")";
      }
      break;
    case ConfigProblem::kTooSmall:
      text += SizeText(config) + ": Velmora reads files of 4 bytes or more";
      break;
    case ConfigProblem::kTooLarge:
      text += SizeText(config) +
              ": Velmora reads files of at most 16,777,215 bytes";
      break;
    default:
      break;
  }
  return text;
}

std::string LinesNotRead(std::size_t count) {
  if (count == 0) return "nothing after it is read";
  return "nothing after it is read (" + Number(count) +
         (count == 1 ? " line that is not a comment"
                     : " lines that are not comments") +
         " ignored)";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

// "process 12 (vlc, user ann)": what the system says of a process.
std::string ProcessText(const ProcessFact& p) {
  std::string text = "process " + Number(p.id);
  if (p.details && (!p.details->name.empty() || !p.details->owner.empty())) {
    std::string inside;
    if (!p.details->name.empty()) inside = U8(p.details->name);
    if (!p.details->owner.empty()) {
      inside += (inside.empty() ? "" : ", ") + std::string("user ") +
                U8(p.details->owner);
    }
    text += " (" + inside + ")";
  }
  return text;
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

// --- A small JSON writer: values separated and keys quoted for us ---
class Json {
 public:
  void Begin(char bracket) {
    Separate();
    out_ += bracket;
    first_ = true;
  }
  void End(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  void Key(const char* key) {
    Separate();
    out_ += JsonString(
        std::u16string(key, key + std::char_traits<char>::length(key)));
    out_ += ':';
    first_ = true;  // the value follows without a comma
  }
  void String(std::u16string_view text) { Raw(JsonString(text)); }
  void Ascii(const char* text) {
    Raw(JsonString(
        std::u16string(text, text + std::char_traits<char>::length(text))));
  }
  void Utf8(const std::string& text) { Raw(JsonString(DecodeUtf8(text))); }
  void Bool(bool value) { Raw(value ? "true" : "false"); }
  void Unsigned(std::size_t value) { Raw(Number(value)); }
  void Null() { Raw("null"); }
  std::string Take() { return std::move(out_) + "\n"; }

 private:
  void Raw(const std::string& text) {
    Separate();
    out_ += text;
    first_ = false;
  }
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
};

void JsonProcess(Json& json, const ProcessFact& p) {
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

void JsonMatch(Json& json, const Match& match) {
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

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char escape[8];
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == u'\n') {
      out += "\\n";
    } else if (unit == u'\r') {
      out += "\\r";
    } else if (unit == u'\t') {
      out += "\\t";
    } else if (unit < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      out += escape;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
               text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += EncodeUtf8(text.substr(i, 2));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      out += escape;
    } else {
      out += EncodeUtf8(text.substr(i, 1));
    }
  }
  return out + "\"";
}

std::string NoteMessage(const Note& note) {
  const bool windows = note.style == PathStyle::kWindows;
  switch (note.kind) {
    case NoteKind::kSpacedFiltersHeader:
      return Quoted(note.text) +
             " is not the filters section: blanks inside the brackets are "
             "part of the name, so its lines are ignored";
    case NoteKind::kHiddenHeader:
      return Quoted(note.text) +
             " starts with an invisible U+FEFF (a second byte-order mark), so "
             "it is not read as a header";
    case NoteKind::kStrayByteOrderMark:
      return "this filter starts with an invisible U+FEFF (a second "
             "byte-order mark), which becomes part of it";
    case NoteKind::kTrailingBlanks:
      return Quoted(note.text) +
             " is the last line and no line break follows it, so it keeps its "
             "blanks; end the file with a line break";
    case NoteKind::kSecondFiltersHeader:
      return "a second " + Quoted(note.text) +
             " ends the filters section: only the first one counts, and " +
             LinesNotRead(note.count);
    case NoteKind::kSectionEnd:
      return Quoted(note.text) +
             " ends the filters section: " + LinesNotRead(note.count);
    case NoteKind::kNoFiltersSection:
      return "the file has no [filters] header, so it gives no filters";
    case NoteKind::kLinesOutsideSection:
      return Plural(note.count, "line stands", "lines stand") +
             " outside the filters section and " +
             (note.count == 1 ? "is" : "are") + " ignored (the first is line " +
             Number(note.line) + ")";
    case NoteKind::kEmptyRegex:
      return Quoted(note.text) +
             " has nothing behind \"regexp:\" and is ignored";
    case NoteKind::kOtherSystemPath:
      return windows
                 ? Quoted(note.text) +
                       " is written like a Linux path, but Windows writes "
                       "program paths with backslashes (C:\\Program "
                       "Files\\...), so it never matches; write the path as "
                       "Windows shows it"
                 : Quoted(note.text) +
                       " is written like a Windows path, but Linux program "
                       "paths start with / and use / between folders, so it "
                       "never matches; write the Linux path (for example "
                       "/usr/bin/vlc; `command -v vlc` shows it)";
    case NoteKind::kInlineComment:
      return Quoted(note.text) +
             ": a # or ; after blanks does not start a comment here; it and "
             "everything behind it are part of the filter, so it never "
             "matches; put the comment on a line of its own";
    case NoteKind::kQuoted:
      return Quoted(note.text) +
             ": the quotes are part of the filter, and no program path holds "
             "them, so it never matches; write it without quotes (blanks "
             "need none)";
    case NoteKind::kLeadingTilde:
      return Quoted(note.text) +
             ": ~ is not your home folder here, only the character ~, so it "
             "never matches; write the full path (for example "
             "/home/you/Games/*) or start with * (*/Games/*)";
    case NoteKind::kScript:
      return windows ? Quoted(note.text) +
                           " names a script, but a running script shows as the "
                           "program that runs it (python.exe, powershell.exe, "
                           "wscript.exe, cmd.exe), so it never matches; name "
                           "that program instead, for example "
                           "regexp:\\\\python[0-9.]*\\.exe$ (this keeps the "
                           "computer awake while any Python program runs)"
                     : Quoted(note.text) +
                           " names a script, but a running script shows as its "
                           "interpreter (for example /usr/bin/python3.11 or "
                           "/usr/bin/bash), so it never matches; name the "
                           "interpreter instead, for example "
                           "regexp:^/usr/bin/python3 (this keeps the computer "
                           "awake while any Python program runs), or run the "
                           "script with a copy of the interpreter under a path "
                           "of its own and name that path";
    case NoteKind::kStarRun:
      return Quoted(note.text) +
             ": a run of stars matches what one star matches, but makes the "
             "search try every way to split the text and it can give up on "
             "a long path, which counts as no match; write one star";
    case NoteKind::kEngineLimit:
      return Quoted(note.text) + " could not be decided for " +
             (note.subject == note.text ? std::string("its own text")
                                        : U8(note.subject)) +
             ": the search stopped at " + Lookup(kLimits, note.outcome).text +
             ", which counts as no match; make it simpler (fewer stars or "
             "nested repeats)";
  }
  return "?";
}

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
      const char* why = Lookup(kUnreadKinds, UnreadKindOf(p)).text;
      out += "    " + ProcessText(p) + ": " +
             (why ? why : Lookup(kOutcomes, p.outcome).text) + "\n";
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
             ": " + Lookup(kPowerAnswers, answer).text + ".\n";
      const PowerAnswer other =
          decision.hibernate ? status.can_sleep : status.can_hibernate;
      if (verbose || other == PowerAnswer::kNotAvailable) {
        out += "  " +
               std::string(decision.hibernate ? "Sleep" : "Hibernation") +
               ": " + Lookup(kPowerAnswers, other).text + ".\n";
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
  Json json;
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
    json.Ascii(Lookup(kProblems, config.problem).name);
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
    json.Ascii(Lookup(kEncodings, *config.encoding).name);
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
    json.Ascii(Lookup(kNoteKinds, note.kind).name);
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
      json.Ascii(Lookup(kLimits, note.outcome).name);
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
  json.Ascii(Lookup(kPrivileges, scan.privilege).name);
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
    json.Ascii(Lookup(kOutcomes, p.outcome).name);
    json.Key("why");
    json.Ascii(Lookup(kUnreadKinds, UnreadKindOf(p)).name);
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
    json.Ascii(Lookup(kPowerAnswers, status.can_sleep).name);
    json.Key("can_hibernate");
    json.Ascii(Lookup(kPowerAnswers, status.can_hibernate).name);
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
