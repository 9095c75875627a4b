#include "idle/time_span.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace velmora::idle {
namespace {

constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;

TEST(ParseIdleDurationTest, Table) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> usec;
  };
  const Case cases[] = {
      {"20min", 20 * kMin},
      {"20", 20 * kMin},  // a bare number is minutes
      {"  45 min ", 45 * kMin},
      {"90s", 90 * kSec},
      {"90sec", 90 * kSec},
      {"1h", 60 * kMin},
      {"2hr", 120 * kMin},
      {"5m", 5 * kMin},
      {"1h 30min", 90 * kMin},
      {"1h30min15s", 90 * kMin + 15 * kSec},
      {"0", 0},
      {"0min", 0},
      {"8784h", 8784 * 60 * kMin},  // a leap year: the longest accepted
      // systemd's other units and spellings, fractions and combinations,
      // each as `systemd-analyze timespan` reads it.
      {"1.5h", 90 * kMin},
      {".5h", 30 * kMin},
      {"1.25min", 75 * kSec},
      {"30 minutes", 30 * kMin},
      {"1 minute", kMin},
      {"2 hours 5 seconds", 120 * kMin + 5 * kSec},
      {"1hour", 60 * kMin},
      {"1d", 24 * 60 * kMin},
      {"2 days", 48 * 60 * kMin},
      {"1w", 7 * 24 * 60 * kMin},
      {"1M", 2629800 * kSec},   // a month: 30.44 days
      {"1y", 31557600 * kSec},  // a year: 365.25 days
      {"55s500ms", 55 * kSec + 500000},
      {"300ms20s 5day", 5 * 24 * 60 * kMin + 20 * kSec + 300000},
      {"90000000us", 90 * kSec},
      {"90000msec", 90 * kSec},
      {"5000000\xC2\xB5s", 5 * kSec},  // µs
      {"0.1us", 0},                    // below a microsecond
      {"1h\t30min", 90 * kMin},
      // Mistakes, which must never be read as some other time.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"min", std::nullopt},
      {"-5min", std::nullopt},
      {"+5min", std::nullopt},
      {"20mins", std::nullopt},
      {"20MIN", std::nullopt},  // units are case-sensitive: M is a month
      {"3.sec", std::nullopt},
      {"3. 1min", std::nullopt},
      {"1.2.3", std::nullopt},
      {"\xC2\xB5s", std::nullopt},
      {"1h 30", std::nullopt},  // only a lone number may lack its unit
      {"30 1h", std::nullopt},
      {"1y 1d", std::nullopt},  // over 366 days
      {"8785h", std::nullopt},
      {"infinity", std::nullopt},
      {"99999999999999999999999min", std::nullopt},  // no wrap-around
      {"20min;", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIdleDuration(c.text), c.usec);
  }
}

TEST(FormatDurationTest, Table) {
  struct Case {
    std::uint64_t usec;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 s"},
      {40 * kSec + 999999, "40 s"},
      {20 * kMin, "20 min"},
      {20 * kMin + 5 * kSec, "20 min 5 s"},
      {65 * kMin, "1 h 5 min"},
      {120 * kMin + 7 * kSec, "2 h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatDuration(c.usec), c.text);
  }
}

}  // namespace
}  // namespace velmora::idle
