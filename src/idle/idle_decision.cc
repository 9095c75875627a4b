#include "idle/idle_decision.h"

namespace velmora::idle {

Decision Decide(const IdleHints& logind, std::uint64_t now_usec,
                std::uint64_t needed_usec) {
  if (!logind.idle_hint) return {Verdict::kBusy, std::nullopt};
  if (logind.idle_since_usec == 0) return {Verdict::kIdle, std::nullopt};
  const std::uint64_t idle_for =
      now_usec > logind.idle_since_usec ? now_usec - logind.idle_since_usec : 0;
  return {idle_for >= needed_usec ? Verdict::kIdle : Verdict::kNotYet,
          idle_for};
}

}  // namespace velmora::idle
