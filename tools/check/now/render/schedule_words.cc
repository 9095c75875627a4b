#include "tools/check/now/render/schedule_words.h"

#include <vector>

#include "idle/idle_reasons.h"
#include "idle/time_span.h"
#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/task_words.h"
#include "tools/check/now/verdict.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check {
namespace {

using idle::FormatDuration;

std::uint64_t NeededUsec(const ScheduleFacts& schedule) {
  return schedule.idle_time.usec.value_or(idle::kDefaultIdleMicroseconds);
}

// What the idle gate sees now, for the decision line: "idle 3 min now",
// "woke 3 min ago", "in use now: session 2 of ann on seat0 (x11) is in
// use".
std::string GateNow(const ScheduleFacts& schedule) {
  const std::uint64_t idle_for = schedule.gate.idle_for_usec.value_or(0);
  if (schedule.gate.verdict != idle::Verdict::kBusy) {
    return schedule.gate.since_wake ? "woke " + RoundedSpan(idle_for) + " ago"
                                    : "idle " + RoundedSpan(idle_for) + " now";
  }
  std::string text = "in use now";
  const std::vector<std::string> reasons = idle::BusyReasons(schedule.idle);
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i ? "; " : ": ") + reasons[i];
  }
  return text;
}

// When the timer's next run goes ahead, and why.
std::string NextRun(const ScheduleFacts& schedule) {
  const ScheduleStatus& status = schedule.status;
  std::string text = " at the timer's next run";
  if (status.next_elapse_usec != 0) {
    text += ", " + RelativeTime(status.next_elapse_usec, status.now_usec);
  }
  if (!schedule.gate.idle_for_usec) {
    return text + " (no session: logind counts the machine idle)";
  }
  return text + " (idle for " + RoundedSpan(*schedule.gate.idle_for_usec) +
         (schedule.gate.since_wake ? " since the last wake" : "") +
         ", at least " + FormatDuration(NeededUsec(schedule)) + ")";
}

// ", but logind refuses while "apt" holds a sleep lock", for the locks that
// hold off the request as the service makes it.
std::string Refusals(const CheckReport& report) {
  std::vector<const InhibitorLock*> refusing;
  for (const InhibitorLock& lock : report.system.status.locks) {
    if (EffectOf(lock, report.schedule) == LockEffect::kRefuses) {
      refusing.push_back(&lock);
    }
  }
  if (refusing.empty()) return "";
  std::string text = ", but logind refuses while \"" + refusing[0]->who +
                     "\" holds a " + "sleep lock (\"" + refusing[0]->why +
                     "\")";
  if (refusing.size() > 1) {
    text += " and " + Plural(refusing.size() - 1, "other does", "others do");
  }
  return text;
}

// The task that runs Velmora, named as the Task Scheduler lists it.
std::string TaskName(const CheckReport& report) {
  const TaskFacts& task = report.task;
  return U8(task.status.tasks[*task.runs_this].path);
}

// " (\Old runs C:\Old\Velmora.exe)": the tasks that run another copy.
std::string OtherCopies(const CheckReport& report) {
  std::string text;
  for (const ScheduledTask& t : report.task.status.tasks) {
    text += (text.empty() ? " (" : "; ") + U8(t.path) + " runs " +
            (t.program.empty() ? std::string("no program") : U8(t.program));
  }
  return text.empty() ? text : text + ")";
}

// When the task's first enabled trigger starts it, and its next run.
std::string TaskStarts(const CheckReport& report) {
  const ScheduledTask& t = report.task.status.tasks[*report.task.runs_this];
  std::string text = " when the task " + U8(t.path) + " starts";
  for (const TaskTrigger& trigger : t.triggers) {
    if (!trigger.enabled) continue;
    text += " (" + TriggerText(trigger);
    if (t.next_run_usec != 0) {
      text += "; next " +
              RelativeTime(t.next_run_usec, report.task.status.now_usec);
    }
    return text + ")";
  }
  return text;
}

std::string Forecasting(const CheckReport& report, const std::string& base) {
  const ScheduleFacts& schedule = report.schedule;
  switch (report.verdict.forecast) {
    case Forecast::kNoTask:
      return "nothing will happen: no task runs Velmora.exe" +
             OtherCopies(report);
    case Forecast::kNoTaskSeen:
      return "nothing will happen, as far as this user can read the Task "
             "Scheduler: no task runs Velmora.exe" +
             OtherCopies(report) +
             " (from an elevated prompt velmora-check sees every account's "
             "tasks)";
    case Forecast::kTaskDisabled:
      return "nothing will happen: the task " + TaskName(report) +
             " is disabled";
    case Forecast::kNoTrigger:
      return "nothing will happen on its own: the task " + TaskName(report) +
             " has no enabled trigger";
    case Forecast::kWhenWindowsIdle:
      return base + " the next time Windows finds the computer idle";
    case Forecast::kTaskTriggers:
      return base + TaskStarts(report);
    case Forecast::kUnknown:
      return base;
    case Forecast::kNoTimer:
      return "nothing will happen on its own: " + schedule.timer_unit +
             " is not installed";
    case Forecast::kNoService:
      return "nothing will happen: the timer starts " + schedule.service_unit +
             ", which is not installed";
    case Forecast::kTimerNotEnabled:
      return "nothing will happen: the timer is not enabled (sudo systemctl "
             "enable --now " +
             schedule.timer_unit + ")";
    case Forecast::kTimerStopped:
      return "nothing will happen yet: the timer is enabled but not running "
             "(sudo systemctl start " +
             schedule.timer_unit + ", or at the next boot)";
    case Forecast::kBadIdleTime:
      return "nothing will happen: the service fails every run, because its "
             "idle time \"" +
             schedule.idle_time.text + "\" is not a time span";
    case Forecast::kGateCannotAsk:
      if (schedule.idle.reached) {
        return "nothing will happen: the idle gate cannot tell when the "
               "machine last woke (" +
               schedule.wake.problem + "), so it skips every run";
      }
      return "nothing will happen: the idle gate cannot ask logind (" +
             schedule.idle.problem + "), so it skips every run";
    case Forecast::kWhenIdle:
      return base + " once idle for " + FormatDuration(NeededUsec(schedule)) +
             " (" + GateNow(schedule) + ")" + Refusals(report);
    case Forecast::kNextRun:
      return base + NextRun(schedule) + Refusals(report);
  }
  return base;
}

}  // namespace

const char* NameOf(Forecast value) {
  switch (value) {
    case Forecast::kUnknown:
      return "unknown";
    case Forecast::kNoTimer:
      return "no_timer";
    case Forecast::kNoService:
      return "no_service";
    case Forecast::kTimerNotEnabled:
      return "timer_not_enabled";
    case Forecast::kTimerStopped:
      return "timer_stopped";
    case Forecast::kBadIdleTime:
      return "bad_idle_time";
    case Forecast::kGateCannotAsk:
      return "gate_cannot_ask";
    case Forecast::kWhenIdle:
      return "when_idle";
    case Forecast::kNextRun:
      return "next_run";
    case Forecast::kNoTask:
      return "no_task";
    case Forecast::kNoTaskSeen:
      return "no_task_seen";
    case Forecast::kTaskDisabled:
      return "task_disabled";
    case Forecast::kNoTrigger:
      return "no_trigger";
    case Forecast::kWhenWindowsIdle:
      return "when_windows_idle";
    case Forecast::kTaskTriggers:
      return "task_triggers";
  }
  return "unknown";
}

const char* NameOf(LockEffect value) {
  switch (value) {
    case LockEffect::kNone:
      return "none";
    case LockEffect::kRefuses:
      return "refuses";
    case LockEffect::kRefusesUnlessOwn:
      return "refuses_unless_own";
    case LockEffect::kOwnLockPasses:
      return "own_lock_passes";
    case LockEffect::kDelays:
      return "delays";
    case LockEffect::kStopsGate:
      return "stops_idle_gate";
  }
  return "none";
}

const char* NameOf(idle::Verdict value) {
  switch (value) {
    case idle::Verdict::kIdle:
      return "idle";
    case idle::Verdict::kNotYet:
      return "not_yet";
    case idle::Verdict::kBusy:
      return "busy";
  }
  return "busy";
}

std::string Headline(const CheckReport& report) {
  const bool hibernate = RequestHibernates(report);
  std::string text = Forecasting(report, hibernate ? "HIBERNATE" : "SLEEP");
  if (report.verdict.cannot_suspend) {
    text += "; but " + CannotSuspendText(report.power.states, hibernate);
  }
  if (report.verdict.hidden_could_change) {
    text += ", as far as this user can see (" +
            Plural(report.verdict.hidden, "process", "processes") + " hidden)";
  }
  return text;
}

std::string TimerText(const ScheduleFacts& schedule) {
  const ScheduleStatus& status = schedule.status;
  const bool running = status.timer_active_state == "active";
  const std::string& unit = schedule.timer_unit;
  switch (ForecastOf(schedule)) {
    case Forecast::kTimerNotEnabled:
      return "not enabled and not running: sudo systemctl enable --now " +
             unit + " starts it";
    case Forecast::kTimerStopped:
      return "enabled, but not running: it starts at the next boot, or with "
             "sudo systemctl start " +
             unit;
    default:
      break;
  }
  std::string text = status.timer_file_state.starts_with("enabled")
                         ? "enabled and running"
                         : "running, but not enabled (" +
                               status.timer_file_state +
                               "): it stops at the next boot";
  if (!running) return text;
  text += "; last run " +
          (status.last_trigger_usec == 0
               ? std::string("never")
               : RelativeTime(status.last_trigger_usec, status.now_usec));
  text += ", next " +
          (status.next_elapse_usec == 0
               ? std::string("not planned")
               : RelativeTime(status.next_elapse_usec, status.now_usec));
  return text;
}

std::string IdleTimeText(const IdleTimeFacts& idle_time) {
  if (!idle_time.usec) {
    return "\"" + idle_time.text +
           "\" (VELMORA_IDLE_TIME) is not a time span: velmora-idle refuses "
           "it, and the service fails every run";
  }
  const std::string time = FormatDuration(*idle_time.usec);
  if (!idle_time.set) {
    return time + " (the default: VELMORA_IDLE_TIME is not set)";
  }
  return time + " (VELMORA_IDLE_TIME=" + idle_time.text + ")";
}

std::string GateText(const ScheduleFacts& schedule) {
  const IdleStatus& idle = schedule.idle;
  if (!schedule.gate_known) return "cannot be told here";
  if (!idle.reached) {
    return "cannot ask logind (" + idle.problem + "): it skips every run";
  }
  if (idle.hints.idle_hint && !schedule.wake.reached) {
    return "cannot tell when the machine last woke (" + schedule.wake.problem +
           "): it skips every run";
  }
  if (!schedule.idle_time.usec) {
    return "refuses the idle time it is given, so it fails every run";
  }
  const std::string needed = FormatDuration(NeededUsec(schedule));
  const std::optional<std::uint64_t>& idle_for = schedule.gate.idle_for_usec;
  const bool since_wake = schedule.gate.since_wake;
  switch (schedule.gate.verdict) {
    case idle::Verdict::kIdle:
      if (!idle_for) {
        return "idle, with no session (logind counts that as idle): it lets "
               "a run through";
      }
      return "idle for " + RoundedSpan(*idle_for) +
             (since_wake ? " since the last wake" : "") + ", at least " +
             needed + ": it lets a run through";
    case idle::Verdict::kNotYet:
      if (since_wake) {
        return "woke " + RoundedSpan(idle_for.value_or(0)) +
               " ago, less than " + needed + ": it skips the runs until then";
      }
      return "idle for " + RoundedSpan(idle_for.value_or(0)) + ", less than " +
             needed + ": it skips the runs until then";
    case idle::Verdict::kBusy:
      break;
  }
  return "in use, so it skips the run";
}

}  // namespace velmora::check
