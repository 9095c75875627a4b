#include "tools/check/now/render/system_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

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

}  // namespace
}  // namespace velmora::check
