#include "tools/check/now/render/config_section.h"

#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/section_parts.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check::render {
namespace {

// --- The text, in the order it is printed ---

void FileText(const CheckReport& report, std::string& out) {
  const ConfigFacts& config = report.config;
  out += "Configuration file: " + U8(config.path) +
         (config.given ? " (given with --config)" : "") + "\n";
  if (config.problem == ConfigProblem::kNone) {
    out += "  Read: " + Number(config.size.value_or(0)) + " bytes, " +
           EncodingText(*config.encoding, Windows(report)) + ", " +
           Plural(config.lines, "line", "lines") + ".\n";
  } else {
    out += "  NOT READ: " + ProblemText(config) + ".\n";
    out += "  " + ConfigConsequence(config, Windows(report)) + "\n";
  }
}

void FiltersText(const CheckReport& report, bool verbose, std::string& out) {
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
}

void NotesText(const CheckReport& report, std::string& out) {
  if (report.notes.empty()) return;
  out += "\nLines that may not do what you expect:\n";
  for (const Note& note : report.notes) {
    out += "  ";
    if (note.line != 0 && note.kind != NoteKind::kLinesOutsideSection) {
      out += "line " + Number(note.line) + ": ";
    }
    out += NoteMessage(note) + ".\n";
  }
}

void WarningsText(const CheckReport& report, std::string& out) {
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
  if (!warnings.empty()) {
    out += "\nWARNING: filters that veto every run:\n" + warnings;
  }
}

// --- The JSON, in the order it is written ---

void ConfigMember(JsonWriter& json, const CheckReport& report) {
  const ConfigFacts& config = report.config;
  const bool read = config.problem == ConfigProblem::kNone;
  json.BeginObject("config");
  json.String("path", config.path);
  json.Bool("given", config.given);
  json.Bool("read", read);
  json.Text("state", NameOf(config.state));
  json.TextOrNull("problem", !read, NameOf(config.problem));
  json.Text("message", ProblemText(config));
  json.TextOrNull("consequence", !read,
                  ConfigConsequence(config, Windows(report)));
  json.UnsignedOrNull("error", config.error != kErrorUnknown, config.error);
  json.UnsignedOrNull("size", config.size.has_value(), config.size.value_or(0));
  json.OrNull("encoding", config.encoding.has_value(),
              [&] { json.Text(NameOf(*config.encoding)); });
  json.Unsigned("lines", config.lines);
  json.Bool("filters_section", config.has_filters_section);
  json.EndObject();
}

void FilterObject(JsonWriter& json, const FilterFact& f) {
  json.BeginObject();
  json.Unsigned("line", f.line);
  json.String("text", f.text);
  json.Text("kind", f.regex ? "regexp" : "wildcard");
  json.String("pattern", f.pattern);
  json.UnsignedOrNull("same_as_line", f.same_as_line.has_value(),
                      f.same_as_line.value_or(0));
  json.Bool("compiles", f.compiles);
  json.OrNull("compile_error", !f.compiles, [&] {
    json.BeginObject();
    json.Text("message", f.compile_error);
    json.Unsigned("offset", f.compile_error_offset);
    json.EndObject();
  });
  json.Bool("matches_empty", f.matches_empty);
  json.Bool("matches_velmora", f.matches_velmora);
  json.EndObject();
}

void FiltersMember(JsonWriter& json, const CheckReport& report) {
  json.BeginArray("filters");
  for (const FilterFact& f : report.filters) FilterObject(json, f);
  json.EndArray();
}

void NotesMember(JsonWriter& json, const CheckReport& report) {
  json.BeginArray("notes");
  for (const Note& note : report.notes) {
    const bool limit = note.kind == NoteKind::kEngineLimit;
    json.BeginObject();
    json.Text("kind", NameOf(note.kind));
    json.Unsigned("line", note.line);
    json.String("text", note.text);
    json.Unsigned("count", note.count);
    json.StringOrNull("subject", limit || !note.subject.empty(), note.subject);
    json.StringOrNull("detail", !note.detail.empty(), note.detail);
    json.TextOrNull("limit", limit, NameOf(note.outcome));
    json.Text("message", NoteMessage(note));
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

void ConfigText(const CheckReport& report, bool verbose, std::string& out) {
  FileText(report, out);
  FiltersText(report, verbose, out);
  NotesText(report, out);
  WarningsText(report, out);
}

void ConfigJson(JsonWriter& json, const CheckReport& report) {
  ConfigMember(json, report);
  FiltersMember(json, report);
  NotesMember(json, report);
}

}  // namespace velmora::check::render
