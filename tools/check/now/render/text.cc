#include "tools/check/now/render/text.h"

#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/schedule_words.h"
#include "tools/check/now/render/text_parts.h"
#include "tools/check/now/verdict.h"

namespace velmora::check {
namespace {

const FilterFact* FilterOnLine(const CheckReport& report, std::size_t line) {
  for (const FilterFact& f : report.filters) {
    if (f.line == line) return &f;
  }
  return nullptr;
}

}  // namespace

namespace text {

bool Windows(const CheckReport& report) {
  return report.style == PathStyle::kWindows;
}

std::string LineText(const CheckReport& report, const Match& match,
                     bool verbose) {
  const FilterFact* f = FilterOnLine(report, match.line);
  std::string text = "line " + Number(match.line) + ": " +
                     (f ? U8(f->text) : Quoted(match.pattern));
  if (verbose) text += " (stored as " + Quoted(match.pattern) + ")";
  return text;
}

}  // namespace text

namespace {

using text::LineText;
using text::Windows;

// --- The sections, in the order they are printed ---

void ConfigSection(const CheckReport& report, bool, std::string& out) {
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

void FiltersSection(const CheckReport& report, bool verbose, std::string& out) {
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

void NotesSection(const CheckReport& report, bool, std::string& out) {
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

void WarningsSection(const CheckReport& report, bool, std::string& out) {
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

void DecisionSection(const CheckReport& report, bool verbose,
                     std::string& out) {
  const Decision& decision = report.decision;
  const std::string request = decision.hibernate ? "hibernation" : "sleep";
  std::string arguments = decision.arguments.empty()
                              ? "no arguments"
                              : "arguments " + Quoted(decision.arguments);
  out += "\n";
  if (report.config.state == ConfigFileState::kUnreadable) {
    out +=
        "Decision: STAY AWAKE. Velmora makes no request, because its "
        "configuration file cannot be read (" +
        ProblemText(report.config) + ").\n";
    return;
  }
  if (!decision.veto) {
    out += "Decision: " + Headline(report) + ".";
    if (report.verdict.forecast == Forecast::kUnknown) {
      out += " No path matches a filter, so Velmora asks for " + request +
             " (" + arguments + ").\n";
    } else {
      out +=
          "\n  No path matches a filter, so Velmora, when it runs, asks "
          "for " +
          request + " (" + arguments + ").\n";
    }
    return;
  }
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
  out += "  With " + arguments + " Velmora would otherwise ask for " + request +
         ".\n";
}

void EveryMatchSection(const CheckReport& report, bool verbose,
                       std::string& out) {
  if (!report.all) return;
  out += "\nEvery match (" + Number(report.decision.matches.size()) + "):\n";
  for (const Match& match : report.decision.matches) {
    out += "    " + U8(match.path) + "\n      matches " +
           LineText(report, match, verbose) + "\n";
  }
}

// Each section appends its lines, set apart from the section before by a
// blank line, or nothing when it has nothing to say.
using Section = void (*)(const CheckReport& report, bool verbose,
                         std::string& out);
constexpr Section kSections[] = {
    ConfigSection,   FiltersSection,    NotesSection,
    WarningsSection, text::ScanSection, text::ScheduleSection,
    DecisionSection, EveryMatchSection, text::SystemSection,
};

}  // namespace

std::string FormatText(const CheckReport& report, bool verbose) {
  std::string out;
  for (Section section : kSections) section(report, verbose, out);
  return out;
}

}  // namespace velmora::check
