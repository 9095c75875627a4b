#include "tools/check/now/gather_schedule.h"

#include <string_view>

#include "app/hibernate_option.h"
#include "idle/idle_decision.h"
#include "idle/time_span.h"
#include "platform/wide_text.h"

namespace velmora::check {
namespace {

// The variable velmora.service passes to the gate as its argument.
constexpr std::string_view kIdleTimeVariable = "VELMORA_IDLE_TIME=";

// Whether two Windows paths name the same file: Windows compares names
// without regard to case (A to Z here, as for the paths Velmora itself
// compares).
bool SamePath(WideString a, WideString b) {
  LowerAsciiLetters(a);
  LowerAsciiLetters(b);
  return a == b;
}

// The file name at the end of `path`.
WideString FileName(const WideString& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == WideString::npos ? path : path.substr(slash + 1);
}

}  // namespace

IdleTimeFacts IdleTimeOf(const std::vector<std::string>& environment) {
  IdleTimeFacts facts;
  // As in a process's environment, the last assignment wins.
  for (const std::string& entry : environment) {
    if (entry.starts_with(kIdleTimeVariable)) {
      facts.set = true;
      facts.text = entry.substr(kIdleTimeVariable.size());
    }
  }
  // Empty, "$VELMORA_IDLE_TIME" becomes no argument at all; blanks only, the
  // same once systemd splits it into words.
  if (!facts.set ||
      facts.text.find_first_not_of(" \t\n") == std::string::npos) {
    facts.usec = idle::kDefaultIdleMicroseconds;
  } else {
    facts.usec = idle::ParseIdleDuration(facts.text);
  }
  return facts;
}

ScheduleFacts GatherSchedule(SystemFacts& facts, const std::string& timer,
                             const std::string& service) {
  ScheduleFacts schedule;
  schedule.timer_unit = timer;
  schedule.service_unit = service;
  schedule.known = facts.GetScheduleStatus(timer, service, &schedule.status);
  const ScheduleStatus& status = schedule.status;
  if (!schedule.known || !status.reached || !status.timer_found ||
      !status.service_found) {
    return schedule;
  }
  schedule.idle_time = IdleTimeOf(status.service_environment);
  schedule.gate_known = facts.GetIdleStatus(&schedule.idle);
  if (schedule.gate_known && schedule.idle.reached) {
    if (!facts.GetWakeStatus(&schedule.wake)) {
      schedule.wake = WakeStatus{};
      schedule.wake.problem = "the system does not say";
    }
    const std::uint64_t now = schedule.idle.now_usec;
    schedule.gate = idle::Decide(
        schedule.idle.hints, idle::WakeMoment(schedule.wake, now), now,
        schedule.idle_time.usec.value_or(idle::kDefaultIdleMicroseconds));
  }
  return schedule;
}

TaskFacts GatherTask(SystemFacts& facts, const WideString& velmora_path,
                     const WideString& task_name, Privilege privilege) {
  TaskFacts task;
  task.name = task_name;
  const WideString program = FileName(velmora_path);
  task.known =
      facts.GetScheduledTasks(program.c_str(), task_name.c_str(), &task.status);
  if (!task.known || !task.status.reached) return task;
  task.limited_view =
      privilege != Privilege::kFull || task.status.unreadable_folders > 0;
  task.privilege = privilege;
  const std::vector<ScheduledTask>& tasks = task.status.tasks;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!tasks[i].action_read || !SamePath(tasks[i].program, velmora_path)) {
      continue;
    }
    if (!task.runs_this ||
        (tasks[i].enabled && !tasks[*task.runs_this].enabled)) {
      task.runs_this = i;
    }
  }
  // A task whose command the Task Scheduler would not give is Velmora's when
  // it bears the name README.txt registers it under.
  for (std::size_t i = 0; !task.runs_this && i < tasks.size(); ++i) {
    if (!tasks[i].action_read && SamePath(FileName(tasks[i].path), task_name)) {
      task.runs_this = i;
      task.by_name = true;
    }
  }
  if (task.runs_this && !task.by_name) {
    task.hibernate = ParseHibernateOption(tasks[*task.runs_this].arguments);
  }
  return task;
}

}  // namespace velmora::check
