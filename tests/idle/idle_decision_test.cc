#include "idle/idle_decision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace velmora::idle {
namespace {

constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;

TEST(DecideTest, Table) {
  constexpr std::uint64_t kNow = 1'800'000'000ULL * kSec;
  struct Case {
    const char* name;
    IdleHints logind;
    std::uint64_t needed;
    Verdict verdict;
    std::optional<std::uint64_t> idle_for;
  };
  const Case cases[] = {
      {"a session in use",
       {false, kNow - 60 * kMin},
       20 * kMin,
       Verdict::kBusy,
       std::nullopt},
      {"an idle inhibitor without sessions",
       {false, 0},
       0,
       Verdict::kBusy,
       std::nullopt},
      {"idle long enough",
       {true, kNow - 25 * kMin},
       20 * kMin,
       Verdict::kIdle,
       25 * kMin},
      {"idle exactly long enough",
       {true, kNow - 20 * kMin},
       20 * kMin,
       Verdict::kIdle,
       20 * kMin},
      {"idle a second too short",
       {true, kNow - 20 * kMin + kSec},
       20 * kMin,
       Verdict::kNotYet,
       20 * kMin - kSec},
      {"no session at all", {true, 0}, 20 * kMin, Verdict::kIdle, std::nullopt},
      {"idle since a moment the clock has not reached",
       {true, kNow + kMin},
       20 * kMin,
       Verdict::kNotYet,
       0},
      {"no wait asked for", {true, kNow}, 0, Verdict::kIdle, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decision decision = Decide(c.logind, kNow, c.needed);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.idle_for_usec, c.idle_for);
  }
}

}  // namespace
}  // namespace velmora::idle
