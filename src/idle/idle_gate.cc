#include "idle/idle_gate.h"

#include <string>
#include <vector>

#include "idle/idle_decision.h"
#include "idle/idle_reasons.h"
#include "idle/time_span.h"

namespace velmora::idle {
namespace {

using journal_schema::GateVerdict;

constexpr char kPrefix[] = "velmora-idle: ";
constexpr char kSkipping[] = "; skipping this run";

// Why the machine counts as in use, as logind tells it.
std::string InUse(const std::vector<std::string>& reasons) {
  if (reasons.empty()) {
    return " (logind names no session in use and no idle lock)";
  }
  std::string text = ":";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i ? "; " : " ") + reasons[i];
  }
  return text;
}

// What the session manager says now, as the provider's facts tell it (the
// same reading velmora-check reports); unreached when it cannot tell.
IdleStatus ReadIdleStatus(SystemFacts& facts) {
  IdleStatus status;
  if (!facts.GetIdleStatus(&status)) {
    status = IdleStatus{};
    status.problem = "the system does not say";
  }
  return status;
}

// When the machine last woke; unreached when the provider cannot tell.
WakeStatus ReadWakeStatus(SystemFacts& facts) {
  WakeStatus wake;
  if (!facts.GetWakeStatus(&wake)) {
    wake = WakeStatus{};
    wake.problem = "the system does not say";
  }
  return wake;
}

GateRecord CannotTell(GateRecord record, const std::string& what,
                      const std::string& problem) {
  record.verdict = GateVerdict::kUnknown;
  record.message =
      kPrefix + ("cannot tell " + what + " (" + problem + ")") + kSkipping;
  return record;
}

// The line of an idle machine: long enough, or not yet.
std::string IdleLine(const Decision& decision, std::uint64_t needed_usec) {
  const std::string needed = FormatDuration(needed_usec);
  if (!decision.idle_for_usec)
    return kPrefix + std::string("idle (no session)");
  const std::string idle_for = FormatDuration(*decision.idle_for_usec);
  if (decision.verdict == Verdict::kIdle) {
    return kPrefix + ("idle for " + idle_for) +
           (decision.since_wake ? " since the last wake" : "") + " (at least " +
           needed + ")";
  }
  return kPrefix +
         (decision.since_wake ? "woke " + idle_for + " ago"
                              : "idle for " + idle_for) +
         ", less than " + needed + kSkipping;
}

}  // namespace

GateRecord JudgeIdleness(SystemFacts& facts, std::uint64_t needed_usec) {
  GateRecord record;
  record.wanted_usec = needed_usec;
  const IdleStatus status = ReadIdleStatus(facts);
  if (!status.reached) {
    return CannotTell(record, "whether the machine is idle", status.problem);
  }
  // A machine just woken may have been idle all night by logind's count; a
  // machine in use needs no more asking.
  WakeStatus wake;
  if (status.hints.idle_hint) {
    wake = ReadWakeStatus(facts);
    if (!wake.reached) {
      return CannotTell(record, "when the machine last woke", wake.problem);
    }
  }
  const Decision decision =
      Decide(status.hints, WakeMoment(wake, status.now_monotonic_usec),
             status.now_monotonic_usec, needed_usec);
  record.idle_usec = decision.idle_for_usec;
  switch (decision.verdict) {
    case Verdict::kBusy:
      record.verdict = GateVerdict::kBusy;
      record.in_use = BusyReasons(status);
      record.message = kPrefix + ("in use" + InUse(record.in_use)) + kSkipping;
      return record;
    case Verdict::kNotYet:
      record.verdict = GateVerdict::kNotYet;
      break;
    case Verdict::kIdle:
      record.verdict = GateVerdict::kIdle;
      break;
  }
  record.message = IdleLine(decision, needed_usec);
  return record;
}

GateRecord CapabilityKept(std::uint64_t needed_usec) {
  GateRecord record;
  record.wanted_usec = needed_usec;
  record.verdict = GateVerdict::kUnknown;
  record.message =
      kPrefix + std::string("cannot drop CAP_SYS_PTRACE") + kSkipping;
  return record;
}

}  // namespace velmora::idle
