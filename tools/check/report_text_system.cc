#include <vector>

#include "idle/idle_reasons.h"
#include "tools/check/report_text_parts.h"
#include "tools/check/report_words.h"
#include "tools/check/schedule_words.h"
#include "tools/check/verdict.h"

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

}  // namespace

void SystemSection(const CheckReport& report, bool verbose, std::string& out) {
  if (!report.system.known) return;
  const PowerStatus& status = report.system.status;
  const bool windows = Windows(report);
  const std::string service = windows ? "Windows" : "logind";
  out += "\nWhat the system would do with a request:\n";
  if (!status.reached) {
    out += "  " + service + " could not be asked: " + status.problem + ".\n";
    return;
  }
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
  LocksText(report, service, out);
  if (windows) {
    out +=
        "  Windows' own sleep timer (Power Options) still applies, whatever "
        "Velmora decides.\n";
  }
}

void ScheduleSection(const CheckReport& report, bool verbose,
                     std::string& out) {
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
