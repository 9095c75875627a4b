/*
 * Writes the schedule and verdict members of the JSON report through JsonWriter's keyed helpers.
 * ScheduleMember emits the "schedule" object, or null when no schedule facts are known, nesting
 * the timer and service units, the idle time setting and, when known, the idle gate. VerdictMember
 * emits the forecast, message and exit code. LockArray is shared and tags each lock with the
 * effect EffectOf gives it under the schedule. Zero times are written as null throughout.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "idle/idle_reasons.h"
#include "tools/check/report_json_parts.h"
#include "tools/check/report_words.h"
#include "tools/check/schedule_words.h"
#include "tools/check/verdict.h"

namespace velmora::check::json_parts {
namespace {

// A time of CLOCK_REALTIME in microseconds; null for none.
void TimeOrNull(JsonWriter& json, const char* key, std::uint64_t usec) {
  // Zero stands for no time, so usec 0 becomes null and any other value, for example 1500000, is
  // written as is.
  json.UnsignedOrNull(key, usec != 0, usec);
}

void SessionObject(JsonWriter& json, const LoginSession& session) {
  json.BeginObject();
  json.Text("id", session.id);
  json.Unsigned("uid", session.uid);
  json.Text("user", session.user);
  json.Text("seat", session.seat);
  json.Text("tty", session.tty);
  json.Text("display", session.display);
  json.Text("type", session.type);
  json.Text("class", session.kind);
  json.Text("remote_host", session.remote_host);
  json.Bool("idle_hint", session.idle_hint);
  TimeOrNull(json, "idle_since_usec", session.idle_since_usec);
  json.EndObject();
}

// The gate's verdict now, and logind's facts behind it.
void GateObject(JsonWriter& json, const ScheduleFacts& schedule) {
  const IdleStatus& idle = schedule.idle;
  json.BeginObject();
  json.Bool("reached", idle.reached);
  // problem applies only when logind could not be reached, and verdict only when it could; each is
  // null in the other case.
  json.TextOrNull("problem", !idle.reached, idle.problem);
  json.Bool("idle_hint", idle.hints.idle_hint);
  TimeOrNull(json, "idle_since_usec", idle.hints.idle_since_usec);
  TimeOrNull(json, "now_usec", idle.now_usec);
  json.TextOrNull("verdict", idle.reached, NameOf(schedule.gate.verdict));
  json.UnsignedOrNull("idle_for_usec", schedule.gate.idle_for_usec.has_value(),
                      schedule.gate.idle_for_usec.value_or(0));
  // The last wake from sleep; null when none since boot (or not asked).
  TimeOrNull(json, "woke_usec", schedule.wake.woke_usec);
  // A wake problem is written only when the idle query succeeded but the wake query did not, so an
  // unreachable logind is reported once, under problem.
  json.TextOrNull("wake_problem", idle.reached && !schedule.wake.reached,
                  schedule.wake.problem);
  json.Bool("since_wake", schedule.gate.since_wake);
  json.OrNull("sessions", idle.sessions_listed, [&] {
    json.BeginArray();
    for (const LoginSession& session : idle.sessions) {
      SessionObject(json, session);
    }
    json.EndArray();
  });
  // Only locks that idle::IsIdleLock accepts are copied, so idle_locks lists just those, each with
  // its effect from LockArray.
  std::vector<InhibitorLock> idle_locks;
  for (const InhibitorLock& lock : idle.locks) {
    if (idle::IsIdleLock(lock)) idle_locks.push_back(lock);
  }
  LockArray(json, "idle_locks", idle_locks, schedule);
  json.BeginArray("busy");
  // busy is the list idle::BusyReasons builds from the same status, written as an array even when
  // it is empty.
  for (const std::string& reason : idle::BusyReasons(idle)) json.Text(reason);
  json.EndArray();
  json.EndObject();
}

// Writes the "timer" and "service" members into the object already open, so it must be called
// between a BeginObject and its EndObject.
void UnitsObject(JsonWriter& json, const ScheduleFacts& schedule) {
  const ScheduleStatus& status = schedule.status;
  json.BeginObject("timer");
  json.Text("unit", schedule.timer_unit);
  json.Bool("found", status.timer_found);
  json.Text("file_state", status.timer_file_state);
  json.Text("active_state", status.timer_active_state);
  TimeOrNull(json, "last_trigger_usec", status.last_trigger_usec);
  TimeOrNull(json, "next_elapse_usec", status.next_elapse_usec);
  json.EndObject();
  json.BeginObject("service");
  json.Text("unit", schedule.service_unit);
  json.Bool("found", status.service_found);
  json.Text("user", status.service_user);
  // uid is null when the service's user id is not known.
  json.UnsignedOrNull("uid", status.service_uid.has_value(),
                      status.service_uid.value_or(0));
  json.BeginArray("environment");
  for (const std::string& entry : status.service_environment) json.Text(entry);
  json.EndArray();
  json.EndObject();
}

}  // namespace

// Each lock, with what it does to the request as the service makes it.
void LockArray(JsonWriter& json, const char* key,
               const std::vector<InhibitorLock>& locks,
               const ScheduleFacts& schedule) {
  json.BeginArray(key);
  for (const InhibitorLock& lock : locks) {
    json.BeginObject();
    json.Text("what", lock.what);
    json.Text("who", lock.who);
    json.Text("why", lock.why);
    json.Text("mode", lock.mode);
    json.Unsigned("uid", lock.uid);
    json.Unsigned("pid", lock.pid);
    json.Text("effect", NameOf(EffectOf(lock, schedule)));
    json.EndObject();
  }
  json.EndArray();
}

void ScheduleMember(JsonWriter& json, const CheckReport& report) {
  const ScheduleFacts& schedule = report.schedule;
  const ScheduleStatus& status = schedule.status;
  // The whole member is null when schedule facts are unknown, and gate inside it is null on its
  // own when the gate is not known, so a reader must check both.
  json.OrNull("schedule", schedule.known, [&] {
    json.BeginObject();
    json.Bool("reached", status.reached);
    json.TextOrNull("problem", !status.reached, status.problem);
    TimeOrNull(json, "now_usec", status.now_usec);
    UnitsObject(json, schedule);
    const IdleTimeFacts& idle_time = schedule.idle_time;
    json.BeginObject("idle_time");
    json.Bool("set", idle_time.set);
    json.TextOrNull("text", idle_time.set, idle_time.text);
    json.UnsignedOrNull("usec", idle_time.usec.has_value(),
                        idle_time.usec.value_or(0));
    json.EndObject();
    json.OrNull("gate", schedule.gate_known,
                [&] { GateObject(json, schedule); });
    json.EndObject();
  });
}

// What will happen, as the decision line says it, and the exit code.
void VerdictMember(JsonWriter& json, const CheckReport& report) {
  const Verdict& verdict = report.verdict;
  json.BeginObject("verdict");
  json.Text("forecast", NameOf(verdict.forecast));
  // An unreadable configuration replaces the headline with a fixed STAY AWAKE message. Otherwise
  // message is the headline when there is no veto and null when a filter vetoes.
  if (report.config.state == ConfigFileState::kUnreadable) {
    json.Text("message", "STAY AWAKE: the configuration file cannot be read");
  } else {
    json.TextOrNull("message", !report.decision.veto, Headline(report));
  }
  json.Unsigned("hidden", verdict.hidden);
  json.Bool("hidden_could_change", verdict.hidden_could_change);
  json.Unsigned("exit_code", static_cast<std::uint64_t>(verdict.exit_code));
  json.EndObject();
}

}  // namespace velmora::check::json_parts
