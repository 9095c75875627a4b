#include "tools/check/now/render/report_words.h"

#include "platform/wide_text.h"
#include "tools/check/now/render/program_words.h"

namespace velmora::check {

namespace {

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
    {NoteKind::kMisspeltHeader, "misspelt_header", nullptr},
    {NoteKind::kHiddenHeader, "hidden_header", nullptr},
    {NoteKind::kStrayByteOrderMark, "stray_byte_order_mark", nullptr},
    {NoteKind::kTrailingBlanks, "trailing_blanks", nullptr},
    {NoteKind::kSecondFiltersHeader, "second_filters_header", nullptr},
    {NoteKind::kSectionEnd, "section_end", nullptr},
    {NoteKind::kNoFiltersSection, "no_filters_section", nullptr},
    {NoteKind::kUtf8WithoutSignature, "utf8_without_signature", nullptr},
    {NoteKind::kLinesOutsideSection, "lines_outside_section", nullptr},
    {NoteKind::kEmptyRegex, "empty_regexp", nullptr},
    {NoteKind::kKeyValue, "key_value", nullptr},
    {NoteKind::kOtherSystemPath, "other_system_path", nullptr},
    {NoteKind::kInlineComment, "inline_comment", nullptr},
    {NoteKind::kQuoted, "quoted", nullptr},
    {NoteKind::kLeadingTilde, "leading_tilde", nullptr},
    {NoteKind::kEnvironmentVariable, "environment_variable", nullptr},
    {NoteKind::kScript, "script", nullptr},
    {NoteKind::kLinkedProgram, "linked_program", nullptr},
    {NoteKind::kStarRun, "star_run", nullptr},
    {NoteKind::kEngineLimit, "engine_limit", nullptr},
    {NoteKind::kInterpreter, "matches_interpreter", nullptr},
    {NoteKind::kManyPrograms, "matches_many", nullptr},
};

constexpr Named<ProcessOutcome> kOutcomes[] = {
    {ProcessOutcome::kAdded, "added", "read"},
    {ProcessOutcome::kDuplicate, "duplicate", "read (a path seen already)"},
    {ProcessOutcome::kIdZero, "id_zero", "the idle process, never opened"},
    {ProcessOutcome::kOpenFailed, "open_failed", "could not be opened"},
    {ProcessOutcome::kQueryFailed, "query_failed",
     "its path could not be read"},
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

// The sentence on a note that names its line first: what follows the quoted
// line, for Linux paths and, where they differ, for Windows paths. The
// others are worded in NoteMessage.
struct NoteWords {
  NoteKind kind;
  const char* posix;
  const char* windows;  // null: as for Linux
};

constexpr NoteWords kNoteWords[] = {
    {NoteKind::kMisspeltHeader,
     " is not the filters section, which is [filters] exactly (in any "
     "case), so its lines are ignored; write [filters]",
     nullptr},
    {NoteKind::kSpacedFiltersHeader,
     " is not the filters section: blanks inside the brackets are part of the "
     "name, so its lines are ignored",
     nullptr},
    {NoteKind::kHiddenHeader,
     " starts with an invisible U+FEFF (a second byte-order mark), so it is "
     "not read as a header",
     nullptr},
    {NoteKind::kTrailingBlanks,
     " is the last line and no line break follows it, so it keeps its "
     "blanks; end the file with a line break",
     nullptr},
    {NoteKind::kEmptyRegex, " has nothing behind \"regexp:\" and is ignored",
     nullptr},
    {NoteKind::kOtherSystemPath,
     " is written like a Windows path, but Linux program paths start with / "
     "and use / between folders, so it never matches; write the Linux path "
     "(for example /usr/bin/vlc; `readlink -f \"$(command -v vlc)\"` "
     "shows it with every link followed, as running programs show it)",
     " is written like a Linux path, but Windows writes program paths with "
     "backslashes (C:\\Program Files\\...), so it never matches; write the "
     "path as Windows shows it"},
    {NoteKind::kInlineComment,
     ": a # or ; after blanks does not start a comment here; it and "
     "everything behind it are part of the filter, so it never matches; put "
     "the comment on a line of its own",
     nullptr},
    {NoteKind::kQuoted,
     ": the quotes are part of the filter, and no program path holds them, "
     "so it never matches; write it without quotes (blanks need none)",
     nullptr},
    {NoteKind::kLeadingTilde,
     ": ~ is not your home folder here, only the character ~, so it never "
     "matches; write the full path (for example /home/you/Games/*) or start "
     "with * (*/Games/*)",
     ": ~ is not your home folder here, only the character ~, so it never "
     "matches; write the full path (for example C:\\Users\\you\\Games\\*) or "
     "start with * (*\\Games\\*)"},
    {NoteKind::kEnvironmentVariable,
     ": nothing expands %NAME% here; it stands for its own characters, which "
     "no program path holds, so it never matches; write the path itself (for "
     "example /opt/game/bin/*) or start with * (*/game/bin/*)",
     ": nothing expands %NAME% here (neither Velmora nor Windows does for a "
     "filter); it stands for its own characters, which no program path "
     "holds, so it never matches; write the path itself (for example "
     "C:\\Program Files\\Game\\*) or start with * (*\\Game\\*)"},
    {NoteKind::kStarRun,
     ": a run of stars matches what one star matches, but makes the search "
     "try every way to split the text and it can give up on a long path, "
     "which counts as no match; write one star",
     nullptr},
};

std::string SizeText(const ConfigFacts& config) {
  if (!config.size) return "";
  if (*config.size == kInvalidFileSize) {
    return " (4 GiB or more, or its size could not be obtained)";
  }
  return " (" + Number(*config.size) + " bytes)";
}

std::string LinesNotRead(std::size_t count) {
  if (count == 0) return "nothing after it is read";
  return "nothing after it is read (" + Number(count) +
         (count == 1 ? " line that is not a comment"
                     : " lines that are not comments") +
         " ignored)";
}

// What a "name = value" line holds behind its "=".
std::string SettingValue(const WideString& line) {
  WideString value = line.substr(line.find(u'=') + 1);
  return U8(TrimBlanks(value, kTrimBoth));
}

}  // namespace

const char* NameOf(ConfigEncoding value) {
  return Lookup(kEncodings, value).name;
}
const char* NameOf(ConfigProblem value) {
  return Lookup(kProblems, value).name;
}
const char* NameOf(NoteKind value) { return Lookup(kNoteKinds, value).name; }
const char* NameOf(ProcessOutcome value) {
  return Lookup(kOutcomes, value).name;
}
const char* NameOf(UnreadKind value) {
  return Lookup(kUnreadKinds, value).name;
}
const char* NameOf(SearchOutcome value) { return Lookup(kLimits, value).name; }
const char* NameOf(Privilege value) { return Lookup(kPrivileges, value).name; }
const char* NameOf(PowerAnswer value) {
  return Lookup(kPowerAnswers, value).name;
}

const char* NameOf(ProgramKind value) {
  switch (value) {
    case ProgramKind::kUnknown:
      return "unknown";
    case ProgramKind::kSelf:
      return "self";
    case ProgramKind::kLink:
      return "link";
    case ProgramKind::kScript:
      return "script";
  }
  return "unknown";
}

const char* TextOf(ProcessOutcome value) {
  return Lookup(kOutcomes, value).text;
}
const char* TextOf(UnreadKind value) {
  return Lookup(kUnreadKinds, value).text;
}
const char* TextOf(PowerAnswer value) {
  return Lookup(kPowerAnswers, value).text;
}

std::string EncodingText(ConfigEncoding encoding, bool windows) {
  if (encoding != ConfigEncoding::kAnsi) {
    return Lookup(kEncodings, encoding).text;
  }
  return windows ? "no byte-order mark, so read in Windows' ANSI code page"
                 : "UTF-8";
}

const char* NameOf(ConfigFileState value) {
  switch (value) {
    case ConfigFileState::kRead:
      return "read";
    case ConfigFileState::kMissing:
      return "missing";
    case ConfigFileState::kUnreadable:
      return "unreadable";
  }
  return "read";
}

std::string ConfigConsequence(const ConfigFacts& config, bool windows) {
  if (config.problem == ConfigProblem::kNone) return "";
  if (config.state != ConfigFileState::kUnreadable) {
    return "Without a configuration Velmora has no filters, so no running "
           "program can stop its request.";
  }
  std::string text =
      "The file exists but cannot be read, so Velmora makes no request at "
      "all: it cannot know which programs the file lists. ";
  switch (config.problem) {
    case ConfigProblem::kHeldOpen:
      return text +
             "Another program holds it open without sharing (an antivirus "
             "scan, an indexer or an editor): once it lets go, the next run "
             "reads it.";
    case ConfigProblem::kAccessDenied:
      return text + (windows ? "Let the account Velmora runs as read it "
                               "(its Properties, Security)."
                             : "Let the service's user read it: sudo chmod "
                               "644 " +
                                   U8(config.path) + ".");
    case ConfigProblem::kDirectory:
      return text + "Put the file there in place of the folder.";
    default:
      return text + "Check the file and the disk it is on.";
  }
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

std::string NoteMessage(const Note& note) {
  switch (note.kind) {
    case NoteKind::kStrayByteOrderMark:
      return "this filter starts with an invisible U+FEFF (a second "
             "byte-order mark), which becomes part of it";
    case NoteKind::kSecondFiltersHeader:
      return "a second " + Quoted(note.text) +
             " ends the filters section: only the first one counts, and " +
             LinesNotRead(note.count);
    case NoteKind::kSectionEnd:
      return Quoted(note.text) +
             " ends the filters section: " + LinesNotRead(note.count);
    case NoteKind::kNoFiltersSection:
      return "the file has no [filters] header, so it gives no filters";
    case NoteKind::kUtf8WithoutSignature:
      return "the file has no byte-order mark, so Velmora reads it in the "
             "ANSI code page, but it was saved as UTF-8: " +
             Quoted(note.subject) + " reads as " + Quoted(note.text) +
             ", which no program path holds; save it as \"UTF-8 with BOM\" "
             "or as \"Unicode\" (Notepad: File, Save as, Encoding)";
    case NoteKind::kLinesOutsideSection:
      return Plural(note.count, "line stands", "lines stand") +
             " outside the filters section and " +
             (note.count == 1 ? "is" : "are") + " ignored (the first is line " +
             Number(note.line) + ")";
    case NoteKind::kScript:
    case NoteKind::kLinkedProgram:
    case NoteKind::kInterpreter:
    case NoteKind::kManyPrograms:
      return ProgramNoteMessage(note);
    case NoteKind::kKeyValue:
      return Quoted(note.text) +
             " looks like a setting, but every line of the filters section "
             "is a filter, matched whole: this one matches only paths that "
             "hold all of it, \"=\" included; write the path alone (" +
             SettingValue(note.text) + ")";
    case NoteKind::kEngineLimit:
      return Quoted(note.text) + " could not be decided for " +
             (note.subject == note.text ? std::string("its own text")
                                        : U8(note.subject)) +
             ": the search stopped at " + Lookup(kLimits, note.outcome).text +
             ", which counts as no match; make it simpler (fewer stars or "
             "nested repeats)";
    default:
      break;
  }
  for (const NoteWords& words : kNoteWords) {
    if (words.kind != note.kind) continue;
    const bool windows = note.style == PathStyle::kWindows && words.windows;
    return Quoted(note.text) + (windows ? words.windows : words.posix);
  }
  return "?";
}

}  // namespace velmora::check
