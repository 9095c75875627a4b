#include "tools/check/now/render/schedule_section.h"

#include <cstdint>
#include <vector>

#include "app/hibernate_option.h"
#include "idle/idle_reasons.h"
#include "tools/check/now/render/schedule_words.h"
#include "tools/check/now/render/section_parts.h"
#include "tools/check/now/render/task_words.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check::render {
namespace {

// --- Windows: the scheduled task, in text ---

// What the task runs, and with which request.
void CommandLine(const CheckReport& report, const ScheduledTask& task,
                 std::string& out) {
  if (!task.action_read) {
    out +=
        "  Command: could not be read; the task is taken for Velmora's "
        "by its name.\n";
    return;
  }
  const bool hibernate = report.task.hibernate;
  out +=
      "  Command: " + U8(task.command) +
      (task.arguments.empty() ? " with no arguments"
                              : " with arguments " + Quoted(task.arguments)) +
      ": Velmora asks for " + (hibernate ? "hibernation" : "sleep") + ".\n";
  if (hibernate != report.decision.hibernate) {
    out +=
        "  velmora-check was given other arguments: the decision line "
        "says what the task's request does.\n";
  }
}

// When it starts, and when it ran and runs.
void RunLines(const CheckReport& report, const ScheduledTask& task,
              std::string& out) {
  if (!task.triggers_read) out += "  Starts: could not be read.\n";
  if (task.triggers_read && task.triggers.empty()) {
    out += "  Starts: never (no trigger).\n";
  }
  for (const TaskTrigger& trigger : task.triggers) {
    out += "  Starts: " + TriggerText(trigger) + ".\n";
  }
  out += "  Idle condition: " + IdleConditionText(task) + ".\n";
  out += "  On battery: " + BatteryText(task) + ".\n";
  const std::uint64_t now = report.task.status.now_usec;
  const std::string unread = "could not be read";
  out +=
      "  Last run: " + (task.last_run_read ? LastRunText(task, now) : unread) +
      ".\n";
  out += "  Next run: " +
         (!task.next_run_read       ? unread
          : task.next_run_usec != 0 ? RelativeTime(task.next_run_usec, now)
                                    : std::string("none planned by time")) +
         ".\n";
}

// The task that runs this Velmora.exe, as the Task Scheduler holds it.
void TaskLines(const CheckReport& report, const ScheduledTask& task,
               std::string& out) {
  out += "  " + std::string(task.enabled ? "Enabled" : "DISABLED") +
         (task.state == TaskState::kRunning ? ", running now" : "") + ".\n";
  out += task.account_read ? "  Runs as " + AccountText(task) + ".\n"
                           : std::string("  Account: could not be read.\n");
  CommandLine(report, task, out);
  RunLines(report, task, out);
}

// Why tasks may be missing from what this run read.
void LimitedViewLines(const TaskFacts& facts, std::string& out) {
  if (facts.status.unreadable_folders > 0) {
    out += "  " + Plural(facts.status.unreadable_folders, "folder", "folders") +
           " of the Task Scheduler could not be listed: tasks in " +
           (facts.status.unreadable_folders == 1 ? "it" : "them") +
           " are not seen, unless named " + Quoted(facts.name) + ".\n";
  }
  if (facts.privilege != Privilege::kFull) {
    out +=
        "  Without elevation the tasks of other accounts, such as one "
        "run as SYSTEM, may be hidden from you: run velmora-check from "
        "an elevated prompt to see them.\n";
  }
}

void TaskSection(const CheckReport& report, std::string& out) {
  const TaskFacts& facts = report.task;
  const TaskScheduleStatus& status = facts.status;
  if (!status.reached) {
    out +=
        "\nSchedule: the Task Scheduler could not be read: " + status.problem +
        ".\n";
    return;
  }
  if (facts.runs_this) {
    const ScheduledTask& task = status.tasks[*facts.runs_this];
    out += "\nSchedule: the task " + U8(task.path) + " runs " +
           (facts.by_name ? "Velmora.exe, by its name" : "this Velmora.exe") +
           ".\n";
    TaskLines(report, task, out);
  } else {
    out += "\nSchedule: no task in the Task Scheduler runs " +
           U8(report.velmora_path) + "; README.txt says how to register one.\n";
  }
  for (std::size_t i = 0; i < status.tasks.size(); ++i) {
    if (facts.runs_this && i == *facts.runs_this) continue;
    const ScheduledTask& other = status.tasks[i];
    out += "  The task " + U8(other.path) + " runs " +
           (!other.action_read ? std::string("a program that could not be read")
            : other.program.empty() ? std::string("no program")
                                    : U8(other.program)) +
           (other.enabled ? "" : " (disabled)") + ", not this one.\n";
  }
  if (!facts.runs_this && facts.limited_view) LimitedViewLines(facts, out);
}

// --- Windows: the scheduled task, in JSON ---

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

// --- Linux: the timer, the service and the idle gate, in text ---

// The timer, the service and the idle gate.
void TimerSection(const CheckReport& report, bool verbose, std::string& out) {
  const ScheduleFacts& schedule = report.schedule;
  if (!schedule.known) return;
  const ScheduleStatus& status = schedule.status;
  out += "\nSchedule: " + schedule.timer_unit + " starts " +
         schedule.service_unit + ", whose idle gate lets Velmora run.\n";
  if (!status.reached) {
    out += "  systemd could not be asked: " + status.problem + ".\n";
    return;
  }
  if (!status.timer_found) {
    out += "  " + schedule.timer_unit +
           " is not installed: nothing runs Velmora on its own.\n";
    return;
  }
  out += "  Timer: " + TimerText(schedule) + ".\n";
  if (!status.service_found) {
    out += "  " + schedule.service_unit + " is not installed.\n";
    return;
  }
  out += "  Idle time: " + IdleTimeText(schedule.idle_time) + ".\n";
  const std::string user =
      status.service_user.empty() ? "root" : status.service_user;
  out += "  The service runs as " + user +
         (status.service_uid ? " (user id " + Number(*status.service_uid) + ")"
                             : ", a user velmora-check cannot find") +
         ".\n";
  out += "  Idle gate now: " + GateText(schedule);
  const std::vector<std::string> reasons = idle::BusyReasons(schedule.idle);
  if (!schedule.idle.reached || schedule.gate.verdict != idle::Verdict::kBusy) {
    out += ".\n";
  } else if (reasons.empty()) {
    out += " (logind names no session in use and no idle lock).\n";
  } else {
    out += ":\n";
    for (const std::string& reason : reasons) out += "    " + reason + "\n";
  }
  if (verbose) {
    for (const std::string& entry : status.service_environment) {
      out += "  In the service's environment: " + entry + "\n";
    }
  }
}

// --- Linux: the timer, the service and the idle gate, in JSON ---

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

// Linux's schedule: the timer, the service and the idle gate, where Windows
// has the task (null here).
void TimerScheduleObject(JsonWriter& json, const ScheduleFacts& schedule) {
  const ScheduleStatus& status = schedule.status;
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
  json.OrNull("gate", schedule.gate_known, [&] { GateObject(json, schedule); });
  json.OrNull("task", false, [] {});  // Windows only
  json.EndObject();
}

}  // namespace

void ScheduleText(const CheckReport& report, bool verbose, std::string& out) {
  if (report.task.known) TaskSection(report, out);
  TimerSection(report, verbose, out);
}

void ScheduleJson(JsonWriter& json, const CheckReport& report) {
  if (report.task.known) {
    json.Key("schedule");
    TaskScheduleObject(json, report.task);
    return;
  }
  json.OrNull("schedule", report.schedule.known,
              [&] { TimerScheduleObject(json, report.schedule); });
}

}  // namespace velmora::check::render
