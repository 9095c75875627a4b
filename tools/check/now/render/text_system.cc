#include <vector>

#include "idle/idle_reasons.h"
#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/schedule_words.h"
#include "tools/check/now/render/task_words.h"
#include "tools/check/now/render/text_parts.h"
#include "tools/check/now/verdict.h"

namespace velmora::check::text {
namespace {

// The locks against sleep, as `service` (Windows or logind) lists them, and
// what each does to the request as the service makes it.
void LocksText(const CheckReport& report, const std::string& service,
               std::string& out) {
  const PowerStatus& status = report.system.status;
  if (!status.locks_listed) {
    out += Windows(report)
               ? "  Velmora's request does not wait for other programs' "
                 "requests to stay awake: Windows sleeps all the same. "
                 "\"powercfg /requests\", from an elevated prompt, lists "
                 "those programs; list one in Velmora.ini if it should stop "
                 "the request.\n"
               : "  The locks held against sleep could not be listed.\n";
  }
  std::size_t shown = 0;
  bool uid_unknown = false;
  for (const InhibitorLock& lock : status.locks) {
    const LockEffect effect = EffectOf(lock, report.schedule);
    if (effect == LockEffect::kNone || effect == LockEffect::kStopsGate) {
      continue;
    }
    ++shown;
    const std::string who = "\"" + lock.who + "\" (process " +
                            Number(lock.pid) + ", user id " + Number(lock.uid) +
                            ")";
    const std::string holds = " holds a sleep lock: \"" + lock.why + "\"";
    if (effect == LockEffect::kDelays) {
      out += "  " + who + " delays sleep for a moment: \"" + lock.why +
             "\" (a delay lock never refuses).\n";
    } else if (effect == LockEffect::kOwnLockPasses) {
      out += "  " + who + holds +
             ", but the service runs as that user, and logind lets a "
             "caller's own locks pass.\n";
    } else {
      out += "  " + service + " would refuse: " + who + holds + ".\n";
      uid_unknown = uid_unknown || effect == LockEffect::kRefusesUnlessOwn;
    }
  }
  if (status.locks_listed && shown == 0) {
    out += "  No program holds a lock against sleep.\n";
  }
  if (uid_unknown) {
    out +=
        "  Unless the service runs as that lock's user: logind lets a "
        "caller's own locks pass, and velmora-check cannot tell which user "
        "the service runs as.\n";
  }
}

// The power service's bare answers for the request and the other state.
void AnswerLines(const CheckReport& report, bool verbose, std::string& out) {
  const PowerStatus& status = report.system.status;
  const bool hibernate = report.decision.hibernate;
  const PowerAnswer answer =
      hibernate ? status.can_hibernate : status.can_sleep;
  out += "  " + std::string(hibernate ? "Hibernation" : "Sleep") + ": " +
         TextOf(answer) + ".\n";
  const PowerAnswer other = hibernate ? status.can_sleep : status.can_hibernate;
  if (verbose || other == PowerAnswer::kNotAvailable) {
    out += "  " + std::string(hibernate ? "Sleep" : "Hibernation") + ": " +
           TextOf(other) + ".\n";
  }
}

// The power states in plain words, in place of the bare answers.
void PowerLines(const CheckReport& report, std::string& out) {
  const PowerStates& states = report.power.states;
  if (!states.reached) {
    out += "  The power states could not be read: " + states.problem + ".\n";
    return;
  }
  out += "  Sleep: " + SleepStateText(states) + ".\n";
  out += "  Hibernation: " + HibernationText(states) + ".\n";
  out += "  Sleep and wake: " + SleepTimesText(states) + ".\n";
  if (report.verdict.cannot_suspend) {
    out += "  So Velmora's request for " +
           std::string(report.verdict.hibernate ? "hibernation" : "sleep") +
           " cannot be carried out here (exit status 5).\n";
  }
}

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

}  // namespace

void SystemSection(const CheckReport& report, bool verbose, std::string& out) {
  if (!report.system.known && !report.power.known) return;
  const PowerStatus& status = report.system.status;
  const bool windows = Windows(report);
  const std::string service = windows ? "Windows" : "logind";
  out += "\nWhat the system would do with a request:\n";
  if (report.power.known) {
    PowerLines(report, out);
  } else if (!status.reached) {
    out += "  " + service + " could not be asked: " + status.problem + ".\n";
    return;
  }
  if (!report.power.known) AnswerLines(report, verbose, out);
  if (report.system.known) LocksText(report, service, out);
  if (windows) {
    out +=
        "  Windows' own sleep timer (Power Options) still applies, whatever "
        "Velmora decides.\n";
  }
}

void ScheduleSection(const CheckReport& report, bool verbose,
                     std::string& out) {
  if (report.task.known) TaskSection(report, out);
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

}  // namespace velmora::check::text
