#include "tools/check/now/render/system_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/check/now/windows_machine.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;
using namespace windows_machine;

// What logind does with each lock, for the request as the service makes it.
TEST(ReportTextSystemTest, EachLockAsLogindTreatsTheRequest) {
  PowerStatus status;
  status.reached = true;
  status.can_sleep = PowerAnswer::kYes;
  status.locks_listed = true;
  status.locks = {{"sleep", "backup", "Saving", "block", 0, 77},
                  {"sleep", "own", "Its own", "block", 998, 78},
                  {"sleep", "player", "Saving state", "delay", 1000, 79},
                  {"idle", "firefox", "Playing video", "block", 1000, 80}};
  ScheduleStatus schedule;
  schedule.reached = true;
  schedule.service_found = true;
  schedule.service_user = "_velmora";
  schedule.service_uid = 998;
  struct Case {
    const char* name;
    std::optional<ScheduleStatus> schedule;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"the service's user known",
       schedule,
       {"logind would refuse: \"backup\" (process 77, user id 0) holds a "
        "sleep lock: \"Saving\".\n",
        "\"own\" (process 78, user id 998) holds a sleep lock: \"Its own\", "
        "but the service runs as that user, and logind lets a caller's own "
        "locks pass.\n",
        "\"player\" (process 79, user id 1000) delays sleep for a moment: "
        "\"Saving state\" (a delay lock never refuses).\n"},
       {"firefox", "Unless the service runs"}},
      {"the service's user unknown",
       std::nullopt,
       {"logind would refuse: \"own\" (process 78, user id 998) holds a "
        "sleep lock: \"Its own\".\n",
        "Unless the service runs as that lock's user: logind lets a caller's "
        "own locks pass, and velmora-check cannot tell which user the service "
        "runs as.\n"},
       {"firefox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.power_status = status;
    platform.schedule_status = c.schedule;
    CheckRequest request;
    request.style = PathStyle::kPosix;
    request.timer_unit = "velmora.timer";
    request.service_unit = "velmora.service";
    const std::string text =
        FormatText(GatherReport(platform, platform, request), false);
    for (const std::string& part : c.present)
      EXPECT_THAT(text, HasSubstr(part));
    for (const std::string& part : c.absent)
      EXPECT_THAT(text, Not(HasSubstr(part)));
  }
}

TEST(ReportTextSystemTest, SaysWhatTheSystemWouldDo) {
  PowerStatus refusing;
  refusing.reached = true;
  refusing.can_sleep = PowerAnswer::kNo;
  refusing.can_hibernate = PowerAnswer::kNotAvailable;
  refusing.locks_listed = true;
  refusing.locks = {
      {"shutdown:sleep", "apt", "Upgrading packages", "block", 0, 42},
      {"idle", "screen", "Playing", "block", 1000, 43}};
  PowerStatus unreachable;
  unreachable.problem = "no system bus";
  struct Case {
    const char* name;
    std::optional<PowerStatus> status;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"a lock",
       refusing,
       {"Sleep: not possible now.",
        "Hibernation: not available on this system.",
        "logind would refuse: \"apt\" (process 42, user id 0) holds a sleep "
        "lock: \"Upgrading packages\"."},
       {"screen"}},
      {"no bus",
       unreachable,
       {"logind could not be asked: no system bus.\n"},
       {"Sleep:"}},
      {"cannot tell", std::nullopt, {}, {"What the system would do"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.power_status = c.status;
    CheckRequest request;
    request.style = PathStyle::kPosix;
    const CheckReport report = GatherReport(platform, platform, request);
    const std::string text = FormatText(report, false);
    for (const std::string& part : c.present)
      EXPECT_THAT(text, HasSubstr(part));
    for (const std::string& part : c.absent)
      EXPECT_THAT(text, Not(HasSubstr(part)));
    EXPECT_EQ(platform.power_status_calls, 1);
    const JsonValue json = JsonReader::Parse(FormatJson(report));
    EXPECT_EQ(json["system"].is_null(), !c.status.has_value());
  }
}

// The report on Windows, as text and as JSON, in each state of the power
// states: what the decision line says, what the exit code says, and the
// lines that say why.
TEST(WindowsReportTest, ThePowerStatesInTextAndJson) {
  const ReportCase cases[] = {
      {"Modern Standby",
       [](FakePlatform& p) {
         p.power_states->s3 = false;
         p.power_states->modern_standby = true;
       },
       "",
       kExitCannotSuspend,
       "when_windows_idle",
       {"Decision: SLEEP the next time Windows finds the computer idle; but "
        "this computer has Modern Standby and no S3 sleep, so the request "
        "fails or does nothing.\n",
        "  Sleep: Modern Standby (S0 low power idle) and no S3 sleep: a "
        "program's request for sleep fails or does nothing here",
        "  So Velmora's request for sleep cannot be carried out here (exit "
        "status 5).\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_EQ(json["power"]["sleep"].string, "modern_standby");
         EXPECT_TRUE(json["power"]["modern_standby"].boolean);
         EXPECT_TRUE(json["verdict"]["cannot_suspend"].boolean);
       }},
      {"Modern Standby, but the task hibernates",
       [](FakePlatform& p) {
         p.power_states->s3 = false;
         p.power_states->modern_standby = true;
         TheTask(p).arguments = u"-hibernate";
       },
       "",
       0,
       "when_windows_idle",
       {"Decision: HIBERNATE the next time Windows finds the computer "
        "idle.\n"},
       {"cannot be carried out"},
       nullptr},
      {"hibernation switched off",
       [](FakePlatform& p) {
         p.power_states->hiber_file = false;
         TheTask(p).arguments = u"-h";
       },
       "",
       kExitCannotSuspend,
       "when_windows_idle",
       {"Decision: HIBERNATE the next time Windows finds the computer idle; "
        "but hibernation is switched off (powercfg /h on).\n",
        "  Hibernation: switched off: \"powercfg /h on\", from an elevated "
        "prompt, switches it on.\n"},
       {"not available on this system"},
       [](const JsonValue& json) {
         EXPECT_EQ(json["power"]["hibernation"].string, "off");
         EXPECT_EQ(json["verdict"]["request"].string, "hibernate");
       }},
      {"the power states cannot be read",
       [](FakePlatform& p) {
         p.power_states = PowerStates{};
         p.power_states->problem =
             "Windows did not say which power states "
             "it has";
       },
       "",
       0,
       "when_windows_idle",
       {"  The power states could not be read: Windows did not say which "
        "power states it has.\n"},
       {"Sleep:"},
       [](const JsonValue& json) {
         EXPECT_FALSE(json["power"]["reached"].boolean);
         EXPECT_TRUE(json["power"]["sleep"].is_null());
       }},
      {"the sleep times cannot be read",
       [](FakePlatform& p) { p.power_states->times_known = false; },
       "",
       0,
       "when_windows_idle",
       {"  Sleep and wake: could not be read.\n"},
       {},
       nullptr},
  };
  for (const ReportCase& c : cases) ExpectReport(c);
}

}  // namespace
}  // namespace velmora::check
