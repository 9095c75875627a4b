#include "tools/check/now/render/json.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/check/now/render/json_parts.h"
#include "tools/check/now/render/report_words.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check {
namespace {

using json_parts::LockArray;
using json_parts::PowerMember;
using json_parts::ScheduleMember;
using json_parts::VerdictMember;

// The system's name for a process and the user it runs as, each null when
// the system did not say.
void NameAndOwner(JsonWriter& json, const ProcessFact& p) {
  const ProcessDetails unknown;
  const ProcessDetails& details = p.details ? *p.details : unknown;
  json.StringOrNull("name", !details.name.empty(), details.name);
  json.StringOrNull("owner", !details.owner.empty(), details.owner);
}

void MatchObject(JsonWriter& json, const Match& match) {
  json.BeginObject();
  json.String("path", match.path);
  json.String("filter", match.pattern);
  json.Unsigned("line", match.line);
  json.EndObject();
}

void MatchArray(JsonWriter& json, const std::vector<Match>& matches) {
  json.BeginArray();
  for (const Match& match : matches) MatchObject(json, match);
  json.EndArray();
}

// --- The members of the report, in the order they are written ---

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
  json.TextOrNull(
      "consequence", !read,
      ConfigConsequence(config, report.style == PathStyle::kWindows));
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

void SystemMember(JsonWriter& json, const CheckReport& report) {
  const PowerStatus& status = report.system.status;
  json.OrNull("system", report.system.known, [&] {
    json.BeginObject();
    json.Bool("reached", status.reached);
    json.TextOrNull("problem", !status.reached, status.problem);
    json.Text("can_sleep", NameOf(status.can_sleep));
    json.Text("can_hibernate", NameOf(status.can_hibernate));
    json.Bool("locks_listed", status.locks_listed);
    LockArray(json, "locks", status.locks, report.schedule);
    json.EndObject();
  });
}

// Each member writes its key and its value.
using Member = void (*)(JsonWriter& json, const CheckReport& report);
constexpr Member kMembers[] = {
    ConfigMember,    FiltersMember,     NotesMember,    VelmoraPathMember,
    ProcessesMember, PathAnswersMember, ScheduleMember, DecisionMember,
    VerdictMember,   SystemMember,      PowerMember,
};

}  // namespace

std::string FormatJson(const CheckReport& report) {
  JsonWriter json;
  json.BeginObject();
  for (Member member : kMembers) member(json, report);
  json.EndObject();
  return json.Take();
}

}  // namespace velmora::check
