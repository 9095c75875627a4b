// The idle gate's rule, apart from logind: whether the machine has been idle
// long enough, by logind's idle hints, for Velmora to run.
#ifndef VELMORA_IDLE_IDLE_DECISION_H_
#define VELMORA_IDLE_IDLE_DECISION_H_

#include <cstdint>
#include <optional>

#include "platform/system_facts.h"

namespace velmora::idle {

enum class Verdict {
  kIdle,    // idle for at least the time asked for: let Velmora run
  kNotYet,  // idle, but for less than that
  kBusy,    // a session is in use, or a program holds an idle inhibitor
};

struct Decision {
  Verdict verdict = Verdict::kBusy;
  // How long the machine has been idle; nothing when logind gave no time.
  std::optional<std::uint64_t> idle_for_usec;
};

// logind's aggregate hint is false while any session is active or an idle
// inhibitor is held. A hint without a time is what logind reports with no
// session at all: nobody is there to disturb, so that counts as idle. A time
// in the future (the clock was set back) counts as idle for no time yet.
Decision Decide(const IdleHints& logind, std::uint64_t now_usec,
                std::uint64_t needed_usec);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_IDLE_DECISION_H_
