#include "platform/linux/facts/fact_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::fact_formats {
namespace {

TEST(StatIsKernelThreadTest, ReadsTheFlagsBehindTheName) {
  struct Case {
    std::string_view stat;
    bool kernel_thread;
  };
  const Case cases[] = {
      {"2 (kthreadd) S 0 0 0 0 -1 2129984 0 0", true},
      {"1 (process_api) S 0 1 1 0 -1 4194560 0 0", false},
      // A name with blanks and parentheses of its own.
      {"9 (a) b) S 0 0 0 0 -1 2129984 0", true},
      {"9 (x (y) S 0 0 0 0 -1 4194560 0", false},
      {"9 (short) S 0 0", false},
      {"garbage", false},
      {"9 (x) S 0 0 0 0 -1 zz 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stat));
    EXPECT_EQ(StatIsKernelThread(c.stat), c.kernel_thread);
  }
}

TEST(StatusRealUidTest, TakesTheFirstNumberOfTheUidLine) {
  struct Case {
    std::string_view status;
    std::optional<std::uint32_t> uid;
  };
  const Case cases[] = {
      {"Name:\tx\nUid:\t1000\t1000\t1000\t1000\nGid:\t0\n", 1000},
      {"Uid:\t0\t0\t0\t0", 0},
      {"Name:\tx\nGid:\t0\n", std::nullopt},
      {"Uid:\tabc\n", std::nullopt},
      {"Uid:\t12x\t0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status));
    EXPECT_EQ(StatusRealUid(c.status), c.uid);
  }
}

TEST(ParseWakeRecordTest, ReadsWhatTheSleepHookWrites) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> usec;
  };
  const Case cases[] = {
      {"12345.67\n", 12345670000},
      {"0.01\n", 10000},
      {"7\n", 7000000},
      {"1.000001\n", 1000001},
      {"12345.67", std::nullopt},         // cut short: no newline
      {"12345.67 99.1\n", std::nullopt},  // all of /proc/uptime
      {"\n", std::nullopt},
      {".5\n", std::nullopt},
      {"5.\n", std::nullopt},
      {"1.0000001\n", std::nullopt},
      {"-1.5\n", std::nullopt},
      {"1e3\n", std::nullopt},
      {"99999999999999999999.0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ParseWakeRecord(c.text), c.usec);
  }
}

TEST(DiagnosticsTablesTest, MapTheSystemsWords) {
  EXPECT_EQ(PowerAnswerFromLogind("yes"), PowerAnswer::kYes);
  EXPECT_EQ(PowerAnswerFromLogind("no"), PowerAnswer::kNo);
  EXPECT_EQ(PowerAnswerFromLogind("na"), PowerAnswer::kNotAvailable);
  EXPECT_EQ(PowerAnswerFromLogind("challenge"), PowerAnswer::kChallenge);
  EXPECT_EQ(PowerAnswerFromLogind("Yes"), PowerAnswer::kUnknown);
}

}  // namespace
}  // namespace velmora::fact_formats
