#include "tools/check/now/render/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/check/now/render/report_fixture.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/json.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

class ReportTextTest : public ReportFixture {};

TEST_F(ReportTextTest, TextStatesEachFact) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<WideString> running;
    WideString arguments;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"veto",
       "[filters]\nplayer.exe\nregexp: (\n",
       {u"C:\\Apps\\player.exe"},
       u"-h",
       {"Configuration file: C:\\Velmora\\Velmora.ini\n",
        "Read: 31 bytes, no byte-order mark",
        "line 2: player.exe\n    wildcard, as \"player\\.exe\"",
        "line 3: regexp: (\n    regular expression \"(\"\n    NEVER MATCHES: "
        "this is not a valid regular expression: missing closing parenthesis "
        "(PCRE2's words, at character 1)",
        "Processes: 1 running; the program of 1 was read.\n",
        "Decision: STAY AWAKE.",
        "C:\\Apps\\player.exe\n      matches line 2: player.exe (stored as "
        "\"player\\.exe\")",
        "With arguments \"-h\" Velmora would otherwise ask for hibernation."},
       {"WARNING", "Lines that may not do what you expect", "Every match",
        "could not be read"}},
      {"warnings and a second header",
       "[filters]\nvelmora\n[filters]\nplayer\n",
       {u"C:\\Apps\\player.exe"},
       u"",
       {"WARNING: filters that veto every run:\n  line 2: velmora matches "
        "Velmora's own path C:\\Velmora\\velmora",
        "line 3: a second \"[filters]\" ends the filters section: only the "
        "first one counts, and nothing after it is read (1 line that is not a "
        "comment ignored).",
        "Decision: STAY AWAKE."},
       {}},
      {"not read",
       std::string("\0\0\0\0", 4),
       {},
       u"",
       {"NOT READ: its text is empty once decoded", "Filters: 0.\n",
        "Decision: SLEEP. No path matches a filter, so Velmora asks for sleep "
        "(no arguments)."},
       {"STAY AWAKE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.module_path = u"C:\\Velmora\\velmora-check";
    // Verbose, so that the stored patterns are shown too.
    const std::string text = FormatText(
        GatherOn(platform, c.config, c.running, false, c.arguments), true);
    for (const std::string& part : c.present)
      EXPECT_THAT(text, HasSubstr(part));
    for (const std::string& part : c.absent) {
      EXPECT_THAT(text, Not(HasSubstr(part)));
    }
  }
}

TEST_F(ReportTextTest, VerboseListsEveryPathAndEveryUnreadProcess) {
  platform_.processes.push_back({40, u"C:\\secret.exe", /*open_fails=*/true});
  const CheckReport report =
      Gather("[filters]\nzzz\n", {u"C:\\b.exe", u"C:\\a.exe"});
  const std::string quiet = FormatText(report, false);
  const std::string verbose = FormatText(report, true);
  EXPECT_THAT(quiet, Not(HasSubstr("C:\\a.exe")));
  EXPECT_THAT(verbose,
              HasSubstr("in Velmora's search order (paths sorted, and for "
                        "each path the stored filters sorted):\n    "
                        "C:\\Velmora\\velmora\n    C:\\a.exe\n    "
                        "C:\\b.exe\n    process 40: could not be opened"));
  EXPECT_THAT(quiet, Not(HasSubstr("search order")));
}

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
