#include "tools/check/now/gather_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/check/now/windows_machine.h"
#include "tools/check/now/verdict.h"

namespace velmora::check {
namespace {

using namespace windows_machine;

TEST(GatherScheduleTest, TheIdleTimeIsWhatTheGateGets) {
  struct Case {
    std::vector<std::string> environment;
    bool set;
    std::optional<std::uint64_t> usec;
  };
  const Case cases[] = {
      {{}, false, 20 * kMin},  // the gate's default
      {{"LANG=C", "VELMORA_IDLE_TIME=45min"}, true, 45 * kMin},
      {{"VELMORA_IDLE_TIME=1h 30min"}, true, 90 * kMin},
      {{"VELMORA_IDLE_TIME=1.5h"}, true, 90 * kMin},
      // The last assignment wins, as in a process's environment.
      {{"VELMORA_IDLE_TIME=1h", "VELMORA_IDLE_TIME=2h"}, true, 120 * kMin},
      // Empty or blank, it hands the gate no argument: the default.
      {{"VELMORA_IDLE_TIME="}, true, 20 * kMin},
      {{"VELMORA_IDLE_TIME=  "}, true, 20 * kMin},
      {{"VELMORA_IDLE_TIME=1h30x"}, true, std::nullopt},
      {{"XVELMORA_IDLE_TIME=5min"}, false, 20 * kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "" : c.environment.back());
    const IdleTimeFacts facts = IdleTimeOf(c.environment);
    EXPECT_EQ(facts.set, c.set);
    EXPECT_EQ(facts.usec, c.usec);
  }
}

TEST(GatherScheduleTest, AsksAboutIdlenessOnceBothUnitsAreFound) {
  ScheduleStatus status;
  status.reached = true;
  status.timer_found = true;
  status.timer_active_state = "active";
  status.service_found = true;
  status.service_environment = {"VELMORA_IDLE_TIME=30min"};
  IdleStatus idle;
  idle.reached = true;
  idle.hints = {true, 1000 * kMin};
  idle.now_usec = 1025 * kMin;
  struct Case {
    const char* name;
    bool timer, service, idle_known;
    bool gate_known;
  };
  const Case cases[] = {
      {"both found", true, true, true, true},
      {"no timer", false, true, true, false},
      {"no service", true, false, true, false},
      {"logind cannot be told", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.schedule_status = status;
    platform.schedule_status->timer_found = c.timer;
    platform.schedule_status->service_found = c.service;
    if (c.idle_known) platform.idle_status = idle;
    const ScheduleFacts schedule =
        GatherSchedule(platform, "velmora.timer", "velmora.service");
    EXPECT_TRUE(schedule.known);
    EXPECT_EQ(platform.schedule_units,
              (std::vector<std::string>{"velmora.timer", "velmora.service"}));
    EXPECT_EQ(platform.idle_status_calls, c.timer && c.service ? 1 : 0);
    EXPECT_EQ(schedule.gate_known, c.gate_known);
    if (c.gate_known) {
      // 25 minutes idle, 30 asked for by the service: not yet.
      EXPECT_EQ(schedule.idle_time.usec, 30 * kMin);
      EXPECT_EQ(schedule.gate.verdict, idle::Verdict::kNotYet);
      EXPECT_EQ(schedule.gate.idle_for_usec, 25 * kMin);
    }
  }
  FakePlatform cannot_tell;
  EXPECT_FALSE(GatherSchedule(cannot_tell, "a.timer", "a.service").known);
  EXPECT_EQ(cannot_tell.idle_status_calls, 0);
}

TEST(GatherTaskTest, PicksTheTaskThatRunsThisVelmora) {
  FakePlatform platform;
  SetUpWindowsMachine(platform);
  ScheduledTask other = ShippedTask();
  other.path = u"\\Old";
  other.program = u"C:\\Old\\Velmora.exe";
  ScheduledTask disabled = ShippedTask();
  disabled.path = u"\\Folder\\Velmora";
  disabled.enabled = false;
  // Windows compares paths without regard to case.
  disabled.program = u"c:\\program files\\velmora\\VELMORA.EXE";
  ScheduledTask enabled = ShippedTask();
  enabled.path = u"\\Folder\\Velmora 2";
  enabled.arguments = u"-h";
  platform.task_status->tasks = {other, disabled, enabled};

  const TaskFacts facts =
      GatherTask(platform, kVelmora, u"Velmora", Privilege::kFull);
  EXPECT_TRUE(facts.known);
  EXPECT_EQ(platform.task_queries,
            (std::vector<std::pair<WideString, WideString>>{
                {u"Velmora.exe", u"Velmora"}}));
  ASSERT_TRUE(facts.runs_this.has_value());
  EXPECT_EQ(*facts.runs_this, 2u);  // the enabled one of the two
  EXPECT_TRUE(facts.hibernate);
  EXPECT_FALSE(facts.limited_view);

  platform.task_status->tasks = {other, disabled};
  EXPECT_EQ(
      GatherTask(platform, kVelmora, u"Velmora", Privilege::kFull).runs_this,
      std::optional<std::size_t>(1));
  platform.task_status->unreadable_folders = 1;
  EXPECT_TRUE(GatherTask(platform, kVelmora, u"Velmora", Privilege::kFull)
                  .limited_view);
  FakePlatform cannot_tell;
  EXPECT_FALSE(
      GatherTask(cannot_tell, kVelmora, u"Velmora", Privilege::kFull).known);
}

TEST(GatherScheduleTest, TheGateCountsFromTheLastWake) {
  ScheduleStatus status;
  status.reached = true;
  status.timer_found = true;
  status.timer_active_state = "active";
  status.service_found = true;
  status.service_environment = {"VELMORA_IDLE_TIME=20min"};
  IdleStatus idle;
  idle.reached = true;
  idle.hints = {true, 400 * kMin};  // logind: idle for 10 hours
  idle.now_usec = 1000 * kMin;
  struct Case {
    const char* name;
    std::optional<WakeStatus> wake;
    idle::Verdict verdict;
    std::uint64_t idle_for;
    bool since_wake;
    Forecast forecast;
  };
  const Case cases[] = {
      {"no sleep since boot", WakeStatus{true, "", false, 0},
       idle::Verdict::kIdle, 600 * kMin, false, Forecast::kNextRun},
      {"woken 3 minutes ago", WakeStatus{true, "", false, 997 * kMin},
       idle::Verdict::kNotYet, 3 * kMin, true, Forecast::kWhenIdle},
      {"woken long enough ago", WakeStatus{true, "", false, 970 * kMin},
       idle::Verdict::kIdle, 30 * kMin, true, Forecast::kNextRun},
      {"waking now", WakeStatus{true, "", true, 500 * kMin},
       idle::Verdict::kNotYet, 0, true, Forecast::kWhenIdle},
      // The gate skips every run when it cannot tell.
      {"systemd not asked", WakeStatus{false, "no systemd", false, 0},
       idle::Verdict::kIdle, 600 * kMin, false, Forecast::kGateCannotAsk},
      {"the provider cannot tell", std::nullopt, idle::Verdict::kIdle,
       600 * kMin, false, Forecast::kGateCannotAsk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.schedule_status = status;
    platform.idle_status = idle;
    platform.wake_status = c.wake;
    const ScheduleFacts schedule =
        GatherSchedule(platform, "velmora.timer", "velmora.service");
    EXPECT_EQ(platform.wake_status_calls, 1);
    EXPECT_EQ(schedule.gate.verdict, c.verdict);
    EXPECT_EQ(schedule.gate.idle_for_usec, c.idle_for);
    EXPECT_EQ(schedule.gate.since_wake, c.since_wake);
    EXPECT_EQ(ForecastOf(schedule), c.forecast);
  }
}

}  // namespace
}  // namespace velmora::check
