// The idle gate's rule, apart from logind: whether the machine has been idle
// long enough, by logind's idle hints and its last wake, for Velmora to run.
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
  // How long the machine has been idle; nothing when logind gave no time
  // and the machine has not slept since it booted.
  std::optional<std::uint64_t> idle_for_usec;
  // The idle time counts from the last wake, which came after the moment
  // logind counts idleness from (or logind gave no time).
  bool since_wake = false;
};

// Every time here is in microseconds of CLOCK_MONOTONIC, which no step of
// the wall clock moves: a clock set forward must not count as idleness, nor
// one set back hold the machine awake. The wall clock's times in the facts
// are for people.

// The moment the gate counts a wake from: the last wake, or `now_usec`
// while a sleep is being entered or left (its end is not written yet, and a
// timer elapse missed during the sleep fires at once on resume). 0 when
// the machine has not slept since it booted.
std::uint64_t WakeMoment(const WakeStatus& wake, std::uint64_t now_usec);

// logind's aggregate hint is false while any session is active or an idle
// inhibitor is held. A hint without a time is what logind reports with no
// session at all: nobody is there to disturb, so that counts as idle. The
// idle time counts from the later of logind's monotonic stamp and
// `woke_usec` (0: no wake since boot): a machine woken to be reached, or
// for a job, needs the whole idle time from its wake, however long logind
// had counted it idle before the sleep. A stamp after `now_usec` counts as
// idle for no time yet.
Decision Decide(const IdleHints& logind, std::uint64_t woke_usec,
                std::uint64_t now_usec, std::uint64_t needed_usec);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_IDLE_DECISION_H_
