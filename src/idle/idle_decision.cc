#include "idle/idle_decision.h"

namespace velmora::idle {

std::uint64_t WakeMoment(const WakeStatus& wake, std::uint64_t now_usec) {
  return wake.sleeping ? now_usec : wake.woke_monotonic_usec;
}

Decision Decide(const IdleHints& logind, std::uint64_t woke_usec,
                std::uint64_t now_usec, std::uint64_t needed_usec) {
  if (!logind.idle_hint) return {Verdict::kBusy, std::nullopt, false};
  const std::uint64_t stamp = logind.idle_since_monotonic_usec;
  const bool since_wake = woke_usec > stamp;
  const std::uint64_t since = since_wake ? woke_usec : stamp;
  if (since == 0) return {Verdict::kIdle, std::nullopt, false};
  const std::uint64_t idle_for = now_usec > since ? now_usec - since : 0;
  return {idle_for >= needed_usec ? Verdict::kIdle : Verdict::kNotYet, idle_for,
          since_wake};
}

}  // namespace velmora::idle
