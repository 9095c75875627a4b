#include "idle/idle_decision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace velmora::idle {
namespace {

// Every time is on CLOCK_MONOTONIC: now is 40 days after boot.
constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kNow = 40ULL * 24 * 60 * kMin;
constexpr std::uint64_t kNoWake = 0;

// logind's aggregate: the hint and its monotonic stamp. Its wall-clock twin
// is left at 0: the decision must not read it.
IdleHints Hints(bool idle, std::uint64_t since) {
  IdleHints hints;
  hints.idle_hint = idle;
  hints.idle_since_monotonic_usec = since;
  return hints;
}

WakeStatus Wake(bool sleeping, std::uint64_t woke) {
  WakeStatus wake;
  wake.reached = true;
  wake.sleeping = sleeping;
  wake.woke_monotonic_usec = woke;
  return wake;
}

TEST(DecideTest, Table) {
  struct Case {
    const char* name;
    IdleHints logind;
    std::uint64_t woke;
    std::uint64_t needed;
    Verdict verdict;
    std::optional<std::uint64_t> idle_for;
    bool since_wake;
  };
  const Case cases[] = {
      {"a session in use", Hints(false, kNow - 60 * kMin), kNoWake, 20 * kMin,
       Verdict::kBusy, std::nullopt, false},
      {"an idle inhibitor without sessions", Hints(false, 0), kNoWake, 0,
       Verdict::kBusy, std::nullopt, false},
      {"idle long enough", Hints(true, kNow - 25 * kMin), kNoWake, 20 * kMin,
       Verdict::kIdle, 25 * kMin, false},
      {"idle exactly long enough", Hints(true, kNow - 20 * kMin), kNoWake,
       20 * kMin, Verdict::kIdle, 20 * kMin, false},
      {"idle a second too short", Hints(true, kNow - 20 * kMin + kSec), kNoWake,
       20 * kMin, Verdict::kNotYet, 20 * kMin - kSec, false},
      {"no session at all", Hints(true, 0), kNoWake, 20 * kMin, Verdict::kIdle,
       std::nullopt, false},
      {"idle since a moment the clock has not reached",
       Hints(true, kNow + kMin), kNoWake, 20 * kMin, Verdict::kNotYet, 0,
       false},
      {"no wait asked for", Hints(true, kNow), kNoWake, 0, Verdict::kIdle, 0,
       false},
      // logind's stamp may come before a sleep: the wake restarts the count.
      {"idle all night, woken 3 minutes ago", Hints(true, kNow - 9 * 60 * kMin),
       kNow - 3 * kMin, 20 * kMin, Verdict::kNotYet, 3 * kMin, true},
      {"woken long enough ago", Hints(true, kNow - 9 * 60 * kMin),
       kNow - 21 * kMin, 20 * kMin, Verdict::kIdle, 21 * kMin, true},
      {"no session, woken 3 minutes ago", Hints(true, 0), kNow - 3 * kMin,
       20 * kMin, Verdict::kNotYet, 3 * kMin, true},
      {"no session, woken long enough ago", Hints(true, 0), kNow - 30 * kMin,
       20 * kMin, Verdict::kIdle, 30 * kMin, true},
      {"a session went idle after the wake: its time counts",
       Hints(true, kNow - 5 * kMin), kNow - 30 * kMin, 20 * kMin,
       Verdict::kNotYet, 5 * kMin, false},
      {"a login after the wake, idle long enough since",
       Hints(true, kNow - 25 * kMin), kNow - 40 * kMin, 20 * kMin,
       Verdict::kIdle, 25 * kMin, false},
      {"in use since the wake", Hints(false, kNow - 60 * kMin), kNow - kMin,
       20 * kMin, Verdict::kBusy, std::nullopt, false},
      {"waking now: the elapse missed during the sleep",
       Hints(true, kNow - 9 * 60 * kMin), kNow, 20 * kMin, Verdict::kNotYet, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decision decision = Decide(c.logind, c.woke, kNow, c.needed);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.idle_for_usec, c.idle_for);
    EXPECT_EQ(decision.since_wake, c.since_wake);
  }
}

TEST(WakeMomentTest, Table) {
  struct Case {
    const char* name;
    WakeStatus wake;
    std::uint64_t moment;
  };
  const Case cases[] = {
      {"not slept since boot", Wake(false, 0), 0},
      {"woke earlier", Wake(false, kNow - 3 * kMin), kNow - 3 * kMin},
      // The target still stands while the resume is finished: the wake is
      // now, whatever the end of the sleep before says.
      {"sleeping or waking", Wake(true, kNow - 90 * kMin), kNow},
      {"sleeping for the first time", Wake(true, 0), kNow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WakeMoment(c.wake, kNow), c.moment);
  }
}

}  // namespace
}  // namespace velmora::idle
