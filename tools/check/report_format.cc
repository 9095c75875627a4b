#include "tools/check/report_format.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace velmora::check {
namespace {

std::string U8(std::u16string_view text) { return EncodeUtf8(text); }

// A text between double quotes, for the person reading the report.
std::string Quoted(std::u16string_view text) { return "\"" + U8(text) + "\""; }

std::string Number(std::size_t n) { return std::to_string(n); }

const char* EncodingName(ConfigEncoding encoding) {
  switch (encoding) {
    case ConfigEncoding::kUtf16Le:
      return "utf-16le";
    case ConfigEncoding::kUtf8:
      return "utf-8";
    case ConfigEncoding::kUtf16Be:
      return "utf-16be";
    case ConfigEncoding::kAnsi:
      return "ansi";
  }
  return "?";
}

const char* EncodingText(ConfigEncoding encoding) {
  switch (encoding) {
    case ConfigEncoding::kUtf16Le:
      return "UTF-16 little-endian (byte-order mark FF FE)";
    case ConfigEncoding::kUtf8:
      return "UTF-8 (signature EF BB BF)";
    case ConfigEncoding::kUtf16Be:
      return "UTF-16 big-endian (byte-order mark FE FF)";
    case ConfigEncoding::kAnsi:
      return "no byte-order mark, read in the system's ANSI code page "
             "(UTF-8 on Linux)";
  }
  return "?";
}

const char* ProblemName(ConfigProblem problem) {
  switch (problem) {
    case ConfigProblem::kNone:
      return "none";
    case ConfigProblem::kNoPath:
      return "no_path";
    case ConfigProblem::kMissing:
      return "missing";
    case ConfigProblem::kDirectory:
      return "directory";
    case ConfigProblem::kHeldOpen:
      return "held_open";
    case ConfigProblem::kAccessDenied:
      return "access_denied";
    case ConfigProblem::kOpenFailed:
      return "open_failed";
    case ConfigProblem::kTooSmall:
      return "too_small";
    case ConfigProblem::kTooLarge:
      return "too_large";
    case ConfigProblem::kReadFailed:
      return "read_failed";
    case ConfigProblem::kDecodedEmpty:
      return "decoded_empty";
  }
  return "?";
}

std::string SizeText(const ConfigFacts& config) {
  if (!config.size) return "";
  if (*config.size == kInvalidFileSize) {
    return " (4 GiB or more, or its size could not be obtained)";
  }
  return " (" + Number(*config.size) + " bytes)";
}

std::string ProblemText(const ConfigFacts& config) {
  switch (config.problem) {
    case ConfigProblem::kNone:
      return "read";
    case ConfigProblem::kNoPath:
      return "its path could not be found";
    case ConfigProblem::kMissing:
      return "there is no such file";
    case ConfigProblem::kDirectory:
      return "it is a folder, not a file";
    case ConfigProblem::kHeldOpen:
      return "another program holds it open (Velmora opens it without "
             "sharing)";
    case ConfigProblem::kAccessDenied:
      return "access is denied";
    case ConfigProblem::kOpenFailed:
      return config.error == kErrorUnknown
                 ? std::string("it could not be opened")
                 : "it could not be opened (error " + Number(config.error) +
                       ")";
    case ConfigProblem::kTooSmall:
      return "it is too small" + SizeText(config) +
             ": Velmora reads files of 4 bytes or more";
    case ConfigProblem::kTooLarge:
      return "it is too large" + SizeText(config) +
             ": Velmora reads files of at most 16,777,215 bytes";
    case ConfigProblem::kReadFailed:
      return "reading it failed";
    case ConfigProblem::kDecodedEmpty:
      return "its text is empty once decoded (it starts with a zero byte or "
             "unit)";
  }
  return "?";
}

const char* NoteName(NoteKind kind) {
  switch (kind) {
    case NoteKind::kSpacedFiltersHeader:
      return "spaced_filters_header";
    case NoteKind::kHiddenHeader:
      return "hidden_header";
    case NoteKind::kStrayByteOrderMark:
      return "stray_byte_order_mark";
    case NoteKind::kTrailingBlanks:
      return "trailing_blanks";
    case NoteKind::kSecondFiltersHeader:
      return "second_filters_header";
    case NoteKind::kSectionEnd:
      return "section_end";
    case NoteKind::kNoFiltersSection:
      return "no_filters_section";
    case NoteKind::kLinesOutsideSection:
      return "lines_outside_section";
    case NoteKind::kEmptyRegex:
      return "empty_regexp";
  }
  return "?";
}

std::string LinesNotRead(std::size_t count) {
  if (count == 0) return "nothing after it is read";
  return "nothing after it is read (" + Number(count) +
         (count == 1 ? " line that is not a comment"
                     : " lines that are not comments") +
         " ignored)";
}

const char* OutcomeName(ProcessOutcome outcome) {
  switch (outcome) {
    case ProcessOutcome::kAdded:
      return "added";
    case ProcessOutcome::kDuplicate:
      return "duplicate";
    case ProcessOutcome::kIdZero:
      return "id_zero";
    case ProcessOutcome::kOpenFailed:
      return "open_failed";
    case ProcessOutcome::kQueryFailed:
      return "query_failed";
    case ProcessOutcome::kEmptyPath:
      return "empty_path";
  }
  return "?";
}

const char* OutcomeText(ProcessOutcome outcome) {
  switch (outcome) {
    case ProcessOutcome::kOpenFailed:
      return "could not be opened (no permission, or it has ended)";
    case ProcessOutcome::kQueryFailed:
      return "its path could not be read, or has 260 characters or more";
    case ProcessOutcome::kEmptyPath:
      return "it has no path";
    default:
      return OutcomeName(outcome);
  }
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

std::string MatchText(const Match& match) {
  std::string text =
      U8(match.path) + "\n      matches the filter " + Quoted(match.pattern);
  if (match.line != 0) text += " (line " + Number(match.line) + ")";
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
  }
  return "?";
}

std::string FormatText(const CheckReport& report, bool verbose) {
  std::string out;
  const ConfigFacts& config = report.config;
  out += "Configuration file: " + U8(config.path) +
         (config.given ? " (given with --config)" : "") + "\n";
  if (config.problem == ConfigProblem::kNone) {
    out += "  Read: " + Number(config.size.value_or(0)) + " bytes, " +
           EncodingText(*config.encoding) + ", " +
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
    out += "  line " + Number(f.line) + ": " + U8(f.text) + "\n";
    out += "    " +
           std::string(f.regex ? "regular expression " : "wildcard, as ") +
           Quoted(f.pattern);
    if (f.same_as_line) {
      out += " (the same filter as line " + Number(*f.same_as_line) + ")";
    }
    out += "\n";
    if (!f.compiles) {
      out += "    NEVER MATCHES: PCRE2 does not accept it: " + f.compile_error +
             " (at offset " + Number(f.compile_error_offset) + ")\n";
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
      warnings += "  line " + Number(f.line) + ": " + Quoted(f.pattern) +
                  " matches the empty text, so it is found in every path: "
                  "Velmora never suspends while it is listed.\n";
    }
    if (f.matches_velmora) {
      warnings += "  line " + Number(f.line) + ": " + Quoted(f.pattern) +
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
  } else if (!scan.snapshot_taken) {
    out +=
        "Processes: the list of running programs could not be taken; "
        "Velmora then sees no program.\n";
  } else {
    out += "Processes: " + Number(scan.listed) + " listed, " +
           Number(scan.read) + " read, " + Number(scan.unreadable) +
           " could not be read (Velmora cannot see those either).\n";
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
           "), in Velmora's order:\n";
    for (const WideString& path : scan.paths) out += "    " + U8(path) + "\n";
    for (const ProcessFact& p : scan.processes) {
      if (p.outcome == ProcessOutcome::kAdded ||
          p.outcome == ProcessOutcome::kDuplicate ||
          p.outcome == ProcessOutcome::kIdZero) {
        continue;
      }
      out +=
          "    process " + Number(p.id) + ": " + OutcomeText(p.outcome) + "\n";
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
           MatchText(*decision.veto) +
           "\n  (the first match in Velmora's order: paths sorted, filters "
           "sorted within each path).\n";
  } else {
    out +=
        "Decision: " + std::string(decision.hibernate ? "HIBERNATE" : "SLEEP") +
        ". No path matches a filter, so Velmora asks for " + request + " (" +
        arguments + ").\n";
  }
  if (decision.veto) {
    out += "  With " + arguments + " Velmora would otherwise ask for " +
           request + ".\n";
  }
  if (report.all) {
    out += "\nEvery match (" + Number(decision.matches.size()) + "):\n";
    for (const Match& match : decision.matches) {
      out += "    " + MatchText(match) + "\n";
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
    json.Ascii(ProblemName(config.problem));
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
    json.Ascii(EncodingName(*config.encoding));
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
    json.Ascii(NoteName(note.kind));
    json.Key("line");
    json.Unsigned(note.line);
    json.Key("text");
    json.String(note.text);
    json.Key("count");
    json.Unsigned(note.count);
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
    if (p.outcome == ProcessOutcome::kAdded ||
        p.outcome == ProcessOutcome::kDuplicate ||
        p.outcome == ProcessOutcome::kIdZero) {
      continue;
    }
    json.Begin('{');
    json.Key("id");
    json.Unsigned(p.id);
    json.Key("reason");
    json.Ascii(OutcomeName(p.outcome));
    json.End('}');
  }
  json.End(']');
  json.End('}');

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
  json.Key("matches");
  if (report.all) {
    json.Begin('[');
    for (const Match& match : decision.matches) JsonMatch(json, match);
    json.End(']');
  } else {
    json.Null();
  }
  json.End('}');

  json.End('}');
  return json.Take();
}

}  // namespace velmora::check
