#include "tools/check/now/render/system_section.h"

#include "tools/check/now/render/report_words.h"
#include "tools/check/now/render/section_parts.h"
#include "tools/check/now/render/task_words.h"
#include "tools/check/now/verdict.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check::render {
namespace {

// --- The text ---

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

// --- The JSON ---

void SystemMember(JsonWriter& json, const CheckReport& report) {
  const PowerStatus& status = report.system.status;
  json.OrNull("system", report.system.known, [&] {
    json.BeginObject();
    json.Bool("reached", status.reached);
    json.TextOrNull("problem", !status.reached, status.problem);
    json.Text("can_sleep", NameOf(status.can_sleep));
    json.Text("can_hibernate", NameOf(status.can_hibernate));
    json.Bool("locks_listed", status.locks_listed);
    LockArray(json, "locks", status.locks, report.schedule);
    json.EndObject();
  });
}

void PowerMember(JsonWriter& json, const CheckReport& report) {
  const PowerStates& states = report.power.states;
  json.OrNull("power", report.power.known, [&] {
    json.BeginObject();
    json.Bool("reached", states.reached);
    json.TextOrNull("problem", !states.reached, states.problem);
    json.Bool("s1", states.s1);
    json.Bool("s2", states.s2);
    json.Bool("s3", states.s3);
    json.Bool("s4", states.s4);
    json.Bool("hibernation_file", states.hiber_file);
    json.Bool("modern_standby", states.modern_standby);
    json.TextOrNull("sleep", states.reached, SleepStateName(states));
    json.TextOrNull("hibernation", states.reached, HibernationName(states));
    json.Bool("times_known", states.times_known);
    TimeOrNull(json, "last_sleep_usec", states.last_sleep_usec);
    TimeOrNull(json, "last_wake_usec", states.last_wake_usec);
    TimeOrNull(json, "now_usec", states.now_usec);
    json.EndObject();
  });
}

}  // namespace

void SystemText(const CheckReport& report, bool verbose, std::string& out) {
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

void SystemJson(JsonWriter& json, const CheckReport& report) {
  SystemMember(json, report);
  PowerMember(json, report);
}

}  // namespace velmora::check::render
