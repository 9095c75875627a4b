#include "tools/check/history/json.h"

#include <string>

#include "tools/check/history/text.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check {
namespace {

const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::kServiceStart:
      return "service_start";
    case EventKind::kGate:
      return "gate";
    case EventKind::kRun:
      return "run";
    case EventKind::kRequest:
      return "request";
    case EventKind::kSleep:
      return "sleep";
    case EventKind::kWake:
      return "wake";
  }
  return "";
}

const char* NoteName(GapKind kind) {
  switch (kind) {
    case GapKind::kOlderThanRecords:
      return "older_than_records";
    case GapKind::kNewBoot:
      return "new_boot";
    case GapKind::kNoWake:
      return "no_wake";
    case GapKind::kNoSleep:
      return "no_sleep";
  }
  return "";
}

const char* AccessName(RecordAccess access) {
  switch (access) {
    case RecordAccess::kRead:
      return "read";
    case RecordAccess::kDenied:
      return "denied";
    case RecordAccess::kMissing:
      return "missing";
    case RecordAccess::kFailed:
      return "failed";
  }
  return "";
}

void Time(JsonWriter& json, const char* key, std::uint64_t usec,
          const TimeZone& zone) {
  json.Unsigned(key, usec);
  json.Text((std::string(key) + "_text").c_str(), FormatWhen(usec, zone));
}

void Reasons(JsonWriter& json, const char* key,
             const std::vector<ReasonCount>& reasons) {
  json.BeginArray(key);
  for (const ReasonCount& r : reasons) {
    json.BeginObject();
    json.Text("reason", r.reason);
    json.Unsigned("count", r.count);
    json.EndObject();
  }
  json.EndArray();
}

void EventObject(JsonWriter& json, const HistoryEvent& e,
                 const TimeZone& zone) {
  json.BeginObject();
  Time(json, "time", e.usec, zone);
  json.TextOrNull("boot", !e.boot.empty(), e.boot);
  json.Text("kind", KindName(e.kind));
  json.Text("text", EventText(e));
  switch (e.kind) {
    case EventKind::kGate:
      json.Text("verdict", e.gate);
      json.TextOrNull("in_use", !e.in_use.empty(), e.in_use);
      json.UnsignedOrNull("idle_usec", e.idle_usec.has_value(),
                          e.idle_usec.value_or(0));
      json.UnsignedOrNull("wanted_usec", e.wanted_usec.has_value(),
                          e.wanted_usec.value_or(0));
      break;
    case EventKind::kRun:
      json.Text("outcome", e.outcome);
      json.TextOrNull("program", !e.program.empty(), e.program);
      json.TextOrNull("filter", !e.filter.empty(), e.filter);
      json.UnsignedOrNull("line", e.line.has_value(), e.line.value_or(0));
      json.TextOrNull("line_text", e.line.has_value(), e.line_text);
      json.Text("config", e.config);
      json.Bool("hibernate", e.hibernate);
      json.TextOrNull("answer", !e.answer.empty(), e.answer);
      break;
    case EventKind::kRequest:
      json.Text("by", e.caller);
      json.Bool("hibernate", e.hibernate);
      break;
    case EventKind::kSleep:
    case EventKind::kWake:
      json.TextOrNull("state", !e.state.empty(), e.state);
      json.TextOrNull("wake_source", !e.wake_source.empty(), e.wake_source);
      break;
    case EventKind::kServiceStart:
      break;
  }
  json.EndObject();
}

void Summary(JsonWriter& json, const History& h, const TimeZone& zone) {
  json.Unsigned("service_starts", h.service_starts);
  json.BeginObject("gate");
  json.Unsigned("passed", h.gate_passes);
  json.Unsigned("skipped", h.gate_skips);
  Reasons(json, "skips", h.skips);
  json.EndObject();
  json.BeginArray("vetoes");
  for (const VetoCount& v : h.vetoes) {
    json.BeginObject();
    json.Text("program", v.program);
    json.Text("config", v.config);
    json.UnsignedOrNull("line", v.line.has_value(), v.line.value_or(0));
    json.Text(v.line ? "line_text" : "filter", v.line_text);
    json.Unsigned("count", v.count);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("requests");
  for (const Request& r : h.requests) {
    json.BeginObject();
    Time(json, "time", r.usec, zone);
    json.Text("by", r.by);
    json.Bool("hibernate", r.hibernate);
    json.TextOrNull("result", !r.result.empty(), r.result);
    json.TextOrNull("answer", !r.answer.empty(), r.answer);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("sleeps");
  for (const Sleep& s : h.sleeps) {
    json.BeginObject();
    Time(json, "start", s.start, zone);
    json.UnsignedOrNull("end", s.end.has_value(), s.end.value_or(0));
    json.UnsignedOrNull("seconds", s.end.has_value(),
                        (s.end.value_or(s.start) - s.start) / 1000000);
    json.TextOrNull("state", !s.state.empty(), s.state);
    json.TextOrNull("wake_source", !s.wake_source.empty(), s.wake_source);
    json.EndObject();
  }
  json.EndArray();
  json.OrNull("longest_awake", h.longest_awake.has_value(), [&] {
    const AwakeStretch& a = *h.longest_awake;
    json.BeginObject();
    Time(json, "start", a.start, zone);
    Time(json, "end", a.end, zone);
    json.Unsigned("seconds", (a.end - a.start) / 1000000);
    json.Unsigned("runs", a.runs);
    Reasons(json, "why", a.why);
    json.EndObject();
  });
}

}  // namespace

std::string FormatHistoryJson(const History& h, const TimeZone& zone) {
  JsonWriter json;
  json.BeginObject();
  Time(json, "since", h.since, zone);
  Time(json, "until", h.until, zone);
  json.Text("source", h.windows ? "event_logs" : "journal");
  json.BeginObject("records");
  json.Text("access", AccessName(h.records.access));
  json.Bool("partial", h.records.partial);
  json.TextOrNull("problem", !h.records.problem.empty(), h.records.problem);
  json.UnsignedOrNull("oldest", h.records.oldest_usec != 0,
                      h.records.oldest_usec);
  json.EndObject();
  // Whether a run that made no request says why (not on Windows).
  json.Bool("reasons_recorded", !h.windows);
  Summary(json, h, zone);
  json.BeginArray("notes");
  for (const HistoryNote& n : h.notes) {
    json.BeginObject();
    json.Text("kind", NoteName(n.kind));
    Time(json, "at", n.at, zone);
    json.UnsignedOrNull("before", n.kind == GapKind::kNewBoot, n.before);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("timeline");
  for (const HistoryEvent& e : h.timeline) EventObject(json, e, zone);
  json.EndArray();
  json.EndObject();
  return json.Take();
}

}  // namespace velmora::check
