// The report's verdict, from its facts: whether processes this run could
// not read may change the answer, what the schedule and the idle gate will
// make of the decision, how each lock bears on the request, whether the
// machine can do what Velmora asks, and the exit code. Pure functions of
// the report.
#ifndef VELMORA_TOOLS_CHECK_NOW_VERDICT_H_
#define VELMORA_TOOLS_CHECK_NOW_VERDICT_H_

#include <cstddef>

#include "platform/system_facts.h"
#include "tools/check/now/report.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {

// Processes whose program this run could not read and Velmora, run as
// usual, may see: none when this run has every right (root, or elevated),
// none when no process was looked at.
std::size_t HiddenFromThisRun(const ScanFacts& scan);

// What the timer, the service and the idle gate will make of the decision.
Forecast ForecastOf(const ScheduleFacts& schedule);

// Whether the request Velmora will make is for hibernation: by the task's
// arguments when a task runs it, by the arguments checked otherwise.
bool RequestHibernates(const CheckReport& report);

// What the Task Scheduler will make of the decision, on Windows.
Forecast TaskForecastOf(const TaskFacts& task);

// How `lock` bears on the request the service makes, given the user the
// service runs as (when the schedule tells it).
LockEffect EffectOf(const InhibitorLock& lock, const ScheduleFacts& schedule);

// Whether the machine can do what Velmora asks (sleep, or with `hibernate`
// hibernation), as far as its power states tell.
bool CanSuspend(const PowerStates& states, bool hibernate);

// The verdict and its exit code: kExitUnreadableConfig when the configuration
// file exists but cannot be read (Velmora stops there), kExitVetoed for a
// veto; without one, kExitCannotSuspend when the power states say the machine
// cannot do what Velmora will ask, kExitAsFarAsSeen when hidden processes may
// hold a listed program (a filter that can match exists), kExitRequest
// otherwise.
Verdict VerdictOf(const CheckReport& report);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_VERDICT_H_
