#include <cstdint>
#include <string>
#include <vector>

#include "app/hibernate_option.h"
#include "idle/idle_reasons.h"
#include "tools/check/now/render/json_parts.h"
#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/schedule_words.h"
#include "tools/check/now/render/task_words.h"
#include "tools/check/now/verdict.h"

namespace velmora::check::json_parts {
namespace {

// A time of CLOCK_REALTIME in microseconds; null for none.
void TimeOrNull(JsonWriter& json, const char* key, std::uint64_t usec) {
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
  json.TextOrNull("problem", !idle.reached, idle.problem);
  json.Bool("idle_hint", idle.hints.idle_hint);
  TimeOrNull(json, "idle_since_usec", idle.hints.idle_since_usec);
  TimeOrNull(json, "now_usec", idle.now_usec);
  json.TextOrNull("verdict", idle.reached, NameOf(schedule.gate.verdict));
  json.UnsignedOrNull("idle_for_usec", schedule.gate.idle_for_usec.has_value(),
                      schedule.gate.idle_for_usec.value_or(0));
  // The last wake from sleep; null when none since boot (or not asked).
  TimeOrNull(json, "woke_usec", schedule.wake.woke_usec);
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
  std::vector<InhibitorLock> idle_locks;
  for (const InhibitorLock& lock : idle.locks) {
    if (idle::IsIdleLock(lock)) idle_locks.push_back(lock);
  }
  LockArray(json, "idle_locks", idle_locks, schedule);
  json.BeginArray("busy");
  for (const std::string& reason : idle::BusyReasons(idle)) json.Text(reason);
  json.EndArray();
  json.EndObject();
}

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
  json.UnsignedOrNull("uid", status.service_uid.has_value(),
                      status.service_uid.value_or(0));
  json.BeginArray("environment");
  for (const std::string& entry : status.service_environment) json.Text(entry);
  json.EndArray();
  json.EndObject();
}

void IdleAndBattery(JsonWriter& json, const ScheduledTask& task) {
  json.Bool("run_only_if_idle", task.run_only_if_idle);
  json.TextOrNull("idle_duration", !task.idle_duration.empty(),
                  task.idle_duration);
  json.TextOrNull("idle_wait_timeout", !task.idle_wait_timeout.empty(),
                  task.idle_wait_timeout);
  json.Bool("stop_on_idle_end", task.stop_on_idle_end);
  json.Text("idle_message", IdleConditionText(task));
  json.Bool("disallow_start_on_batteries", task.disallow_start_on_batteries);
  json.Bool("stop_if_going_on_batteries", task.stop_if_going_on_batteries);
  json.Text("battery_message", BatteryText(task));
}

void TriggerObject(JsonWriter& json, const TaskTrigger& trigger) {
  json.BeginObject();
  json.Text("kind", NameOf(trigger.kind));
  json.Bool("enabled", trigger.enabled);
  json.TextOrNull("start", !trigger.start.empty(), trigger.start);
  json.TextOrNull("repetition", !trigger.repetition.empty(),
                  trigger.repetition);
  json.UnsignedOrNull("days_interval", trigger.days_interval != 0,
                      trigger.days_interval);
  json.Text("message", TriggerText(trigger));
  json.EndObject();
}

// The task as the Task Scheduler holds it, with the words of the text.
void TaskObject(JsonWriter& json, const ScheduledTask& task,
                const TaskFacts& facts) {
  const std::uint64_t now = facts.status.now_usec;
  json.BeginObject();
  json.String("path", task.path);
  json.Bool("enabled", task.enabled);
  json.Text("state", NameOf(task.state));
  // What the Task Scheduler would not give is null.
  const bool action = task.action_read, account = task.account_read;
  json.StringOrNull("command", action, task.command);
  json.StringOrNull("program", action, task.program);
  json.StringOrNull("arguments", action, task.arguments);
  json.OrNull("hibernate", action,
              [&] { json.Bool(ParseHibernateOption(task.arguments)); });
  json.StringOrNull("account", account, task.account);
  json.Bool("system_account", task.system_account);
  json.Text("logon", NameOf(task.logon));
  json.Bool("highest_run_level", task.highest_run_level);
  json.TextOrNull("account_message", account, AccountText(task));
  json.OrNull("triggers", task.triggers_read, [&] {
    json.BeginArray();
    for (const TaskTrigger& t : task.triggers) TriggerObject(json, t);
    json.EndArray();
  });
  IdleAndBattery(json, task);
  const bool last = task.last_run_read;
  TimeOrNull(json, "last_run_usec", last ? task.last_run_usec : 0);
  json.OrNull("never_run", last,
              [&] { json.Bool(task.last_result == kTaskHasNotRun); });
  json.UnsignedOrNull("last_result", last, task.last_result);
  json.TextOrNull("last_run_message", last, LastRunText(task, now));
  TimeOrNull(json, "next_run_usec",
             task.next_run_read ? task.next_run_usec : 0);
  json.EndObject();
}

// Windows' schedule: the Task Scheduler's task, where Linux has the timer,
// the service and the idle gate (null here).
void TaskScheduleObject(JsonWriter& json, const TaskFacts& facts) {
  const TaskScheduleStatus& status = facts.status;
  json.BeginObject();
  json.Bool("reached", status.reached);
  json.TextOrNull("problem", !status.reached, status.problem);
  TimeOrNull(json, "now_usec", status.now_usec);
  for (const char* linux_only : {"timer", "service", "idle_time", "gate"}) {
    json.OrNull(linux_only, false, [] {});
  }
  json.OrNull("task", facts.runs_this.has_value(),
              [&] { TaskObject(json, status.tasks[*facts.runs_this], facts); });
  json.BeginArray("other_tasks");
  for (std::size_t i = 0; i < status.tasks.size(); ++i) {
    if (facts.runs_this && i == *facts.runs_this) continue;
    TaskObject(json, status.tasks[i], facts);
  }
  json.EndArray();
  json.Unsigned("unreadable_folders", status.unreadable_folders);
  json.Bool("limited_view", facts.limited_view);
  json.Bool("by_name", facts.by_name);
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
  if (report.task.known) {
    json.Key("schedule");
    TaskScheduleObject(json, report.task);
    return;
  }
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
    json.OrNull("task", false, [] {});  // Windows only
    json.EndObject();
  });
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

void PowerMember(JsonWriter& json, const CheckReport& report) {
  const PowerStates& states = report.power.states;
  json.OrNull("power", report.power.known, [&] {
    json.BeginObject();
    json.Bool("reached", states.reached);
    json.TextOrNull("problem", !states.reached, states.problem);
    json.Bool("s1", states.s1);
    json.Bool("s2", states.s2);
    json.Bool("s3", states.s3);
    json.Bool("s4", states.s4);
    json.Bool("hibernation_file", states.hiber_file);
    json.Bool("modern_standby", states.modern_standby);
    json.TextOrNull("sleep", states.reached, SleepStateName(states));
    json.TextOrNull("hibernation", states.reached, HibernationName(states));
    json.Bool("times_known", states.times_known);
    TimeOrNull(json, "last_sleep_usec", states.last_sleep_usec);
    TimeOrNull(json, "last_wake_usec", states.last_wake_usec);
    TimeOrNull(json, "now_usec", states.now_usec);
    json.EndObject();
  });
}

}  // namespace velmora::check::json_parts
