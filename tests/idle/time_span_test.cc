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
      // Mistakes, which must never be read as some other time.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"min", std::nullopt},
      {"-5min", std::nullopt},
      {"1.5h", std::nullopt},
      {"20 minutes", std::nullopt},
      {"20mins", std::nullopt},
      {"20M", std::nullopt},    // systemd's months
      {"1h 30", std::nullopt},  // only a lone number may lack its unit
      {"30 1h", std::nullopt},
      {"1d", std::nullopt},
      {"8785h", std::nullopt},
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
