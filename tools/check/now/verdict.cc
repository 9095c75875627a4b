#include "tools/check/now/verdict.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "idle/idle_reasons.h"

namespace velmora::check {
namespace {

// Whether the colon-separated list `what` names `word`.
bool Names(std::string_view what, std::string_view word) {
  while (true) {
    const std::size_t colon = what.find(':');
    if (what.substr(0, colon) == word) return true;
    if (colon == std::string_view::npos) return false;
    what.remove_prefix(colon + 1);
  }
}

bool Enabled(const std::string& file_state) {
  return file_state.starts_with("enabled") ||
         file_state.starts_with("linked") || file_state == "static" ||
         file_state == "alias" || file_state == "indirect" ||
         file_state == "generated" || file_state == "transient";
}

}  // namespace

std::size_t HiddenFromThisRun(const ScanFacts& scan) {
  if (scan.from_paths || !scan.snapshot_taken ||
      scan.privilege == Privilege::kFull) {
    return 0;
  }
  return scan.hidden + scan.other_unreadable;
}

Forecast ForecastOf(const ScheduleFacts& schedule) {
  const ScheduleStatus& status = schedule.status;
  if (!schedule.known || !status.reached) return Forecast::kUnknown;
  if (!status.timer_found) return Forecast::kNoTimer;
  if (status.timer_active_state != "active") {
    return Enabled(status.timer_file_state) ? Forecast::kTimerStopped
                                            : Forecast::kTimerNotEnabled;
  }
  if (!status.service_found) return Forecast::kNoService;
  if (!schedule.idle_time.usec) return Forecast::kBadIdleTime;
  if (!schedule.gate_known || !schedule.idle.reached ||
      (schedule.idle.hints.idle_hint && !schedule.wake.reached)) {
    return Forecast::kGateCannotAsk;
  }
  return schedule.gate.verdict == idle::Verdict::kIdle ? Forecast::kNextRun
                                                       : Forecast::kWhenIdle;
}

bool RequestHibernates(const CheckReport& report) {
  const TaskFacts& task = report.task;
  return task.runs_this && !task.by_name ? task.hibernate
                                         : report.decision.hibernate;
}

Forecast TaskForecastOf(const TaskFacts& task) {
  if (!task.known || !task.status.reached) return Forecast::kUnknown;
  if (!task.runs_this) {
    return task.limited_view ? Forecast::kNoTaskSeen : Forecast::kNoTask;
  }
  const ScheduledTask& t = task.status.tasks[*task.runs_this];
  if (!t.enabled) return Forecast::kTaskDisabled;
  if (!t.triggers_read) return Forecast::kTaskTriggers;
  bool any = false, idle = false;
  for (const TaskTrigger& trigger : t.triggers) {
    if (!trigger.enabled) continue;
    any = true;
    idle = idle || trigger.kind == TaskTriggerKind::kIdle;
  }
  if (!any) return Forecast::kNoTrigger;
  return idle ? Forecast::kWhenWindowsIdle : Forecast::kTaskTriggers;
}

LockEffect EffectOf(const InhibitorLock& lock, const ScheduleFacts& schedule) {
  if (Names(lock.what, "sleep")) {
    if (lock.mode != "block") return LockEffect::kDelays;
    const ScheduleStatus& status = schedule.status;
    const bool uid_known = schedule.known && status.reached &&
                           status.service_found && status.service_uid;
    if (!uid_known) return LockEffect::kRefusesUnlessOwn;
    return lock.uid == *status.service_uid ? LockEffect::kOwnLockPasses
                                           : LockEffect::kRefuses;
  }
  return idle::IsIdleLock(lock) ? LockEffect::kStopsGate : LockEffect::kNone;
}

bool CanSuspend(const PowerStates& states, bool hibernate) {
  if (hibernate) return states.s4 && states.hiber_file;
  return states.s1 || states.s2 || states.s3;
}

Verdict VerdictOf(const CheckReport& report) {
  Verdict verdict;
  verdict.forecast = report.task.known ? TaskForecastOf(report.task)
                                       : ForecastOf(report.schedule);
  verdict.hibernate = RequestHibernates(report);
  const PowerStateFacts& power = report.power;
  verdict.cannot_suspend = !report.decision.veto && power.known &&
                           power.states.reached &&
                           !CanSuspend(power.states, verdict.hibernate);
  verdict.hidden = HiddenFromThisRun(report.scan);
  const bool can_match =
      std::any_of(report.filters.begin(), report.filters.end(),
                  [](const FilterFact& f) { return f.compiles; });
  verdict.hidden_could_change =
      !report.decision.veto && verdict.hidden > 0 && can_match;
  if (report.config.state == ConfigFileState::kUnreadable) {
    verdict.exit_code = kExitUnreadableConfig;
    return verdict;
  }
  verdict.exit_code = report.decision.veto          ? kExitVetoed
                      : verdict.cannot_suspend      ? kExitCannotSuspend
                      : verdict.hidden_could_change ? kExitAsFarAsSeen
                                                    : kExitRequest;
  return verdict;
}

}  // namespace velmora::check
