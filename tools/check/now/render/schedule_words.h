// The words of the schedule, the idle gate and the verdict: the decision
// line, and the name of each value for --json.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_SCHEDULE_WORDS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_SCHEDULE_WORDS_H_

#include <string>

#include "idle/idle_decision.h"
#include "tools/check/now/report.h"

namespace velmora::check {

// The name of each value in --json.
const char* NameOf(Forecast value);
const char* NameOf(LockEffect value);
const char* NameOf(idle::Verdict value);

// What the decision line says will happen, when no filter vetoes: "SLEEP",
// "SLEEP once idle for 20 min (idle 3 min now)", "nothing will happen: the
// timer is not enabled (...)", each with ", as far as this user can see
// (N processes hidden)" when hidden processes may change it.
std::string Headline(const CheckReport& report);

// One sentence on the timer's state: "enabled and running", "not enabled
// and not running: sudo systemctl enable --now velmora.timer starts it".
std::string TimerText(const ScheduleFacts& schedule);

// The idle time the gate waits for, and where it comes from.
std::string IdleTimeText(const IdleTimeFacts& idle_time);

// The gate's verdict now, ending in what it does with the next run.
std::string GateText(const ScheduleFacts& schedule);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_SCHEDULE_WORDS_H_
