#include "platform/linux/facts/clocks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmora::clocks {
namespace {

constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kHour = 60 * kMin;
constexpr std::uint64_t kWall = 1'800'000'000ULL * kSec;

// Up 2 hours, 8 of them asleep: CLOCK_BOOTTIME is 8 hours ahead.
constexpr Reading kNow = {kWall, 2 * kHour, 10 * kHour};

TEST(WallTimeOfTest, PlacesAMonotonicMomentOnTheClockAsItReadsNow) {
  struct Case {
    const char* name;
    std::uint64_t monotonic;
    Reading now;
    std::uint64_t wall;
  };
  Reading stepped_forward = kNow;
  stepped_forward.realtime += 3 * kHour;
  Reading stepped_back = kNow;
  stepped_back.realtime -= 3 * kHour;
  const Case cases[] = {
      {"no time", 0, kNow, 0},
      {"5 minutes ago", kNow.monotonic - 5 * kMin, kNow, kWall - 5 * kMin},
      {"now", kNow.monotonic, kNow, kWall},
      {"a moment after the reading counts as now", kNow.monotonic + kSec, kNow,
       kWall},
      // After a step, the moment stays as long ago on the clock's new
      // reading: 5 minutes before the time it shows now.
      {"the clock stepped forward by 3 hours", kNow.monotonic - 5 * kMin,
       stepped_forward, kWall + 3 * kHour - 5 * kMin},
      {"the clock stepped back by 3 hours", kNow.monotonic - 5 * kMin,
       stepped_back, kWall - 3 * kHour - 5 * kMin},
      {"a clock that reads before the moment could be",
       1 * kHour,
       {30 * kMin, 2 * kHour, 2 * kHour},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WallTimeOf(c.monotonic, c.now), c.wall);
  }
}

TEST(MonotonicOfBoottimeTest, CountsBackFromNowOnEachClock) {
  struct Case {
    const char* name;
    std::uint64_t boottime;
    Reading now;
    std::uint64_t monotonic;
  };
  Reading stepped = kNow;
  stepped.realtime += 5 * kHour;
  const Case cases[] = {
      // The resume after the 8 hours asleep, 3 seconds ago: CLOCK_BOOTTIME
      // counted the sleep, CLOCK_MONOTONIC did not, and the record lands
      // 3 seconds before now on both.
      {"woke 3 seconds ago", kNow.boottime - 3 * kSec, kNow,
       kNow.monotonic - 3 * kSec},
      {"woke 25 minutes ago", kNow.boottime - 25 * kMin, kNow,
       kNow.monotonic - 25 * kMin},
      {"the wall clock stepped since: no matter", kNow.boottime - 3 * kSec,
       stepped, kNow.monotonic - 3 * kSec},
      {"a record of now", kNow.boottime, kNow, kNow.monotonic},
      {"a record after now counts as now", kNow.boottime + kMin, kNow,
       kNow.monotonic},
      // Only a sleep after the record (whose own record is missing) puts it
      // further back than the machine has been awake.
      {"further back than the time awake", 1 * kHour, kNow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MonotonicOfBoottime(c.boottime, c.now), c.monotonic);
  }
}

TEST(ClocksTest, ReadsTheThreeClocks) {
  const Reading before = Now();
  const Reading after = Now();
  // CLOCK_BOOTTIME counts the time asleep too, so it never trails
  // CLOCK_MONOTONIC; neither goes back.
  EXPECT_GE(before.boottime, before.monotonic);
  EXPECT_GE(after.monotonic, before.monotonic);
  EXPECT_GE(after.boottime, before.boottime);
  EXPECT_GT(before.monotonic, 0u);
}

}  // namespace
}  // namespace velmora::clocks
