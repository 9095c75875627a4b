#include "tools/check/gather_schedule.h"

#include <string_view>

#include "idle/idle_decision.h"
#include "idle/time_span.h"

namespace velmora::check {
namespace {

// The variable velmora.service passes to the gate as its argument.
constexpr std::string_view kIdleTimeVariable = "VELMORA_IDLE_TIME=";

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
    schedule.gate = idle::Decide(
        schedule.idle.hints, schedule.idle.now_usec,
        schedule.idle_time.usec.value_or(idle::kDefaultIdleMicroseconds));
  }
  return schedule;
}

}  // namespace velmora::check
