#include "tools/check/now/render/task_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::check {
namespace {

constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kNow = 1'800'000'000ULL * kSec;

TEST(TaskWordsTest, SpansAsTheTaskSchedulerWritesThem) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> usec;
  };
  const Case cases[] = {
      {"PT20M", 20 * kMin},
      {"PT1H", 60 * kMin},
      {"P1DT2H5M", (24 * 60 + 125) * kMin},
      {"PT90S", 90 * kSec},
      {"P2D", 2 * 24 * 60 * kMin},
      {"", std::nullopt},
      {"PT", std::nullopt},
      {"P1M", std::nullopt},  // a month has no fixed length
      {"PT5", std::nullopt},
      {"PTT5M", std::nullopt},
      {"20M", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTaskSpan(c.text), c.usec);
  }
}

TEST(TaskWordsTest, EachTriggerInPlainWords) {
  struct Case {
    TaskTrigger trigger;
    std::string text;
  };
  const Case cases[] = {
      {{TaskTriggerKind::kIdle, true, "", "", 0},
       "each time Windows finds the computer idle: about 4 minutes without "
       "input on Windows 8 and later"},
      {{TaskTriggerKind::kTime, true, "2026-12-14T22:30:00", "PT15M", 0},
       "once, on 2026-12-14 at 22:30, then every 15 min"},
      {{TaskTriggerKind::kDaily, true, "2026-12-14T22:30:00", "", 3},
       "every 3 days at 22:30"},
      {{TaskTriggerKind::kWeekly, true, "2026-12-14T08:00:00", "", 0},
       "on chosen days of the week at 08:00"},
      {{TaskTriggerKind::kBoot, false, "", "", 0},
       "when Windows starts (disabled)"},
      {{TaskTriggerKind::kLogon, true, "", "", 0}, "when a user signs in"},
      {{TaskTriggerKind::kOther, true, "", "", 0},
       "a trigger velmora-check cannot describe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TriggerText(c.trigger), c.text);
  }
}

TEST(TaskWordsTest, TheLastRunAndItsResult) {
  struct Case {
    std::uint64_t when;
    std::uint32_t result;
    std::string text;
  };
  const Case cases[] = {
      {0, kTaskHasNotRun, "never"},
      {kNow - 4 * kMin, 0, "4 min ago, result 0: it ran"},
      {kNow - 4 * kMin, kTaskRunning, "4 min ago, running now"},
      {kNow - 4 * kMin, 0x80070002,
       "4 min ago, result 0x80070002: the program was not found"},
      {kNow - 4 * kMin, 1,
       "4 min ago, result 1: Velmora itself always ends with 0, so Windows "
       "could not start it or it was stopped"},
      {0, 0, "at a time Windows did not give, result 0: it ran"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScheduledTask task;
    task.last_run_usec = c.when;
    task.last_result = c.result;
    EXPECT_EQ(LastRunText(task, kNow), c.text);
  }
}

// The names --json gives the power states.
TEST(TaskWordsTest, ThePowerStatesByName) {
  struct Case {
    const char* name;
    bool s3, s4, hiber_file, modern_standby;
    const char* sleep_name;
    const char* hibernation_name;
  };
  const Case cases[] = {
      {"a desktop", true, true, true, false, "s3", "available"},
      {"hibernation off", true, true, false, false, "s3", "off"},
      {"Modern Standby", false, true, true, true, "modern_standby",
       "available"},
      {"nothing at all", false, false, false, false, "none", "unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PowerStates states;
    states.reached = true;
    states.s3 = c.s3;
    states.s4 = c.s4;
    states.hiber_file = c.hiber_file;
    states.modern_standby = c.modern_standby;
    EXPECT_STREQ(SleepStateName(states), c.sleep_name);
    EXPECT_STREQ(HibernationName(states), c.hibernation_name);
  }
}

}  // namespace
}  // namespace velmora::check
