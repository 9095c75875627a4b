#include "tools/check/now/render/decision_section.h"

#include <cstdint>

#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/schedule_words.h"
#include "tools/check/now/render/section_parts.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check::render {
namespace {

// --- The text ---

void DecisionLines(const CheckReport& report, bool verbose, std::string& out) {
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

void EveryMatchLines(const CheckReport& report, bool verbose,
                     std::string& out) {
  if (!report.all) return;
  out += "\nEvery match (" + Number(report.decision.matches.size()) + "):\n";
  for (const Match& match : report.decision.matches) {
    out += "    " + U8(match.path) + "\n      matches " +
           LineText(report, match, verbose) + "\n";
  }
}

// --- The JSON ---

void DecisionMember(JsonWriter& json, const CheckReport& report) {
  const Decision& decision = report.decision;
  json.BeginObject("decision");
  const bool requests =
      !decision.veto && report.config.state != ConfigFileState::kUnreadable;
  json.TextOrNull("request", requests,
                  decision.hibernate ? "hibernate" : "sleep");
  json.String("arguments", decision.arguments);
  json.Bool("hibernate", decision.hibernate);
  json.Unsigned("filters", decision.filter_count);
  json.OrNull("veto", decision.veto.has_value(),
              [&] { MatchObject(json, *decision.veto); });
  json.BeginArray("veto_processes");
  for (const ProcessFact& p : decision.veto_processes) {
    json.BeginObject();
    json.Unsigned("id", p.id);
    NameAndOwner(json, p);
    json.EndObject();
  }
  json.EndArray();
  json.OrNull("matches", report.all,
              [&] { MatchArray(json, decision.matches); });
  json.EndObject();
}

// What will happen, as the decision line says it, and the exit code.
void VerdictMember(JsonWriter& json, const CheckReport& report) {
  const Verdict& verdict = report.verdict;
  json.BeginObject("verdict");
  json.Text("forecast", NameOf(verdict.forecast));
  if (report.config.state == ConfigFileState::kUnreadable) {
    json.Text("message", "STAY AWAKE: the configuration file cannot be read");
  } else {
    json.TextOrNull("message", !report.decision.veto, Headline(report));
  }
  json.Unsigned("hidden", verdict.hidden);
  json.Bool("hidden_could_change", verdict.hidden_could_change);
  json.Text("request", verdict.hibernate ? "hibernate" : "sleep");
  json.Bool("cannot_suspend", verdict.cannot_suspend);
  json.Unsigned("exit_code", static_cast<std::uint64_t>(verdict.exit_code));
  json.EndObject();
}

}  // namespace

void DecisionText(const CheckReport& report, bool verbose, std::string& out) {
  DecisionLines(report, verbose, out);
  EveryMatchLines(report, verbose, out);
}

void DecisionJson(JsonWriter& json, const CheckReport& report) {
  DecisionMember(json, report);
  VerdictMember(json, report);
}

}  // namespace velmora::check::render
