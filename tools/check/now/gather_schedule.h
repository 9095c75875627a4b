// Gathers what happens around Velmora's decision on Linux: whether the timer
// runs it, the idle time the service hands the gate, and the gate's verdict
// now, by velmora-idle's own rule.
#ifndef VELMORA_TOOLS_CHECK_NOW_GATHER_SCHEDULE_H_
#define VELMORA_TOOLS_CHECK_NOW_GATHER_SCHEDULE_H_

#include <string>
#include <vector>

#include "platform/system_facts.h"
#include "tools/check/now/report.h"

namespace velmora::check {

// The idle time in the service's environment "NAME=value" entries, read as
// the gate reads its argument; the gate's default when the variable is not
// set (or set empty, which hands the gate no argument).
IdleTimeFacts IdleTimeOf(const std::vector<std::string>& environment);

// Asks `facts` about the units `timer` and `service` and, once both are
// found, about idleness; leaves `schedule.known` false when the provider
// cannot tell.
ScheduleFacts GatherSchedule(SystemFacts& facts, const std::string& timer,
                             const std::string& service);

// Asks the platform for the scheduled tasks that run a program named like
// `velmora_path`, or are named `task_name`, and picks the one that runs
// Velmora from `velmora_path` (the first enabled one, if several do).
// `privilege` is this run's: without elevation, tasks of other accounts may
// be hidden. Leaves `known` false when the platform cannot tell.
TaskFacts GatherTask(SystemFacts& facts, const WideString& velmora_path,
                     const WideString& task_name, Privilege privilege);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_GATHER_SCHEDULE_H_
