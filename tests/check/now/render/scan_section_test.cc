#include "tools/check/now/render/scan_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What the report says of processes it could not read, by who runs it and
// what the service would see.
TEST(ReportTextPrivilegeTest, ClaimsOnlyWhatIsTrue) {
  struct Case {
    const char* name;
    Privilege privilege;
    bool service_privileged;
    PathStyle style;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"Linux, as a user",
       Privilege::kLimited,
       true,
       PathStyle::kPosix,
       {"1 process of another user is hidden from you, but not from the "
        "service: run as root (sudo velmora-check) to see what the service "
        "sees.",
        "1 is a kernel thread, which run no program file"},
       {"cannot see those either"}},
      {"Linux, as root",
       Privilege::kFull,
       true,
       PathStyle::kPosix,
       {"1 process is hidden from you (Velmora cannot see those either)."},
       {"sudo"}},
      {"Windows, not elevated",
       Privilege::kLimited,
       false,
       PathStyle::kWindows,
       {"1 process could not be opened without elevation. Velmora's task "
        "for the whole computer (Velmora-system.xml, run as SYSTEM) sees it; "
        "a task run as you without elevation (Velmora.xml) does not."},
       {"sudo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.privilege = c.privilege;
    platform.processes = {{7, u"", false, true}, {2, u"", false, true}};
    platform.process_details[7] = {u"backup", u"root", ImageAccess::kHidden};
    platform.process_details[2] = {u"kthreadd", u"root", ImageAccess::kNoImage};
    CheckRequest request;
    request.service_privileged = c.service_privileged;
    request.style = c.style;
    const std::string text =
        FormatText(GatherReport(platform, platform, request), /*verbose=*/true);
    for (const std::string& part : c.present)
      EXPECT_THAT(text, HasSubstr(part));
    for (const std::string& part : c.absent)
      EXPECT_THAT(text, Not(HasSubstr(part)));
    EXPECT_THAT(text, HasSubstr("process 7 (backup, user root): another "
                                "user's: hidden from you"));
    EXPECT_THAT(text, Not(HasSubstr("process 2 (")));  // counted, not listed
  }
}

// The default report names every process it could not read, by user, with
// the reason in plain words, and says when they may change the answer.
TEST(ReportTextPrivilegeTest, NamesWhatItCouldNotReadAndHedgesTheAnswer) {
  FakePlatform platform;
  platform.privilege = Privilege::kLimited;
  platform.files[u"C:\\Program Files\\Velmora\\Velmora.ini"].bytes =
      "[filters]\n/opt/backup/*\n";
  platform.processes = {{1, u"", false, true},
                        {512, u"", false, true},
                        {900, u"", true, false},
                        {901, u"", false, true},
                        {7, u"/usr/bin/bash"}};
  platform.process_details[1] = {u"systemd", u"root", ImageAccess::kHidden};
  platform.process_details[512] = {u"cron", u"root", ImageAccess::kHidden};
  platform.process_details[900] = {u"dbus-daemon", u"messagebus",
                                   ImageAccess::kHidden};
  platform.process_details[901] = {u"odd", u"ann", ImageAccess::kUnknown};
  CheckRequest request;
  request.service_privileged = true;
  request.style = PathStyle::kPosix;
  const CheckReport report = GatherReport(platform, platform, request);
  EXPECT_EQ(report.verdict.exit_code, kExitAsFarAsSeen);
  const std::string text = FormatText(report, /*verbose=*/false);
  EXPECT_THAT(text, HasSubstr("3 processes of other users are hidden from "
                              "you, but not from the service"));
  EXPECT_THAT(text, HasSubstr("\n    user root: systemd (1), cron (512)\n"
                              "    user messagebus: dbus-daemon (900)\n"));
  EXPECT_THAT(text, HasSubstr("1 process could not be read.\n    user ann: "
                              "odd (901: its path could not be read, or has "
                              "260 characters or more)\n"));
  EXPECT_THAT(text, HasSubstr("Decision: SLEEP, as far as this user can see "
                              "(4 processes hidden). No path matches a "
                              "filter, so Velmora asks for sleep"));
}

}  // namespace
}  // namespace velmora::check
