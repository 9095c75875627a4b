#include "tools/check/history/main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/message_ids.h"
#include "platform/text_codec.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/check_main.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

// 2026-12-14 06:00:00 UTC.
constexpr std::uint64_t kNow = 1797228000ULL * 1000000;
constexpr std::uint64_t kHour = 3600ULL * 1000000;

class HistoryMainTest : public ::testing::Test {
 protected:
  HistoryMainTest() {
    program_.now_usec = [] { return kNow; };
    program_.zone = UtcZone();
    program_.service_unit = "velmora.service";
  }

  int Run(std::vector<WideString> args) {
    args.insert(args.begin(), u"--history");
    out_.clear();
    err_.clear();
    return CheckMain(platform_, platform_, program_, args, out_, err_);
  }

  RecordEntry Journal(std::uint64_t usec,
                      std::map<std::string, std::string> fields) {
    return {usec, "b1", std::move(fields)};
  }

  FakePlatform platform_;
  CheckProgram program_;
  std::string out_, err_;
};

TEST_F(HistoryMainTest, ReadsTheLastDayByDefaultAndTheGivenPeriodOtherwise) {
  struct Case {
    std::vector<WideString> args;
    std::uint64_t since, until;
  };
  const Case cases[] = {
      {{}, kNow - 24 * kHour, kNow},
      {{u"--since", u"-12h"}, kNow - 12 * kHour, kNow},
      {{u"--since=yesterday", u"--until", u"today"},
       kNow - 30 * kHour,
       kNow - 6 * kHour},
      {{u"--since", u"2026-12-13 22:00", u"--until", u"@1797228000"},
       kNow - 8 * kHour,
       kNow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no options")
                                : EncodeUtf8(c.args.front()));
    platform_.record_queries.clear();
    EXPECT_EQ(Run(c.args), kExitRequest) << err_;
    ASSERT_EQ(platform_.record_queries.size(), 1u);
    EXPECT_EQ(platform_.record_queries[0].since, c.since);
    EXPECT_EQ(platform_.record_queries[0].until, c.until);
    EXPECT_EQ(platform_.record_queries[0].unit, "velmora.service");
  }
}

TEST_F(HistoryMainTest, RefusesWhatIsNotAPeriod) {
  struct Case {
    std::vector<WideString> args;
    const char* error;
  };
  const Case cases[] = {
      {{u"--since", u"last night"}, "not a time: 'last night'"},
      {{u"--until", u""}, "--until needs a time"},
      {{u"--since", u"today", u"--until", u"yesterday"},
       "the period ends (2026-12-13 00:00:00) before it starts (2026-12-14 "
       "00:00:00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Run(c.args), kExitUsage);
    EXPECT_THAT(err_, HasSubstr(c.error));
    EXPECT_TRUE(out_.empty());
  }
  // --since without --history.
  EXPECT_EQ(CheckMain(platform_, platform_, program_, {u"--since", u"today"},
                      out_, err_),
            kExitUsage);
  EXPECT_THAT(err_, HasSubstr("--since and --until go with --history"));
}

TEST_F(HistoryMainTest, TellsTheJournalsNight) {
  using namespace message_ids;
  platform_.system_records.entries = {
      Journal(kNow - 3 * kHour,
              {{"MESSAGE_ID", kUnitStarting}, {"UNIT", "velmora.service"}}),
      Journal(kNow - 3 * kHour, {{"MESSAGE_ID", kGate},
                                 {"VELMORA_GATE", "idle"},
                                 {"MESSAGE", "velmora-idle: idle for 25 min"}}),
      Journal(kNow - 3 * kHour, {{"MESSAGE_ID", kRun},
                                 {"VELMORA_OUTCOME", "accepted"},
                                 {"MESSAGE", "asked for sleep: accepted"}}),
      Journal(kNow - 3 * kHour,
              {{"MESSAGE_ID", kSleepStart}, {"SLEEP", "suspend"}}),
      Journal(kNow - kHour, {{"MESSAGE_ID", kSleepStop}, {"SLEEP", "suspend"}}),
  };
  EXPECT_EQ(Run({u"--json"}), kExitRequest);
  const JsonValue json = JsonReader::Parse(out_);
  EXPECT_EQ(json["service_starts"].number, 1);
  EXPECT_EQ(json["requests"][0]["result"].string, "accepted");
  EXPECT_EQ(json["sleeps"][0]["seconds"].number, 2 * 3600);
  EXPECT_EQ(Run({}), kExitRequest);
  EXPECT_THAT(out_, HasSubstr("  2026-12-14 03:00:00  asked for sleep: "
                              "accepted\n"));
}

TEST_F(HistoryMainTest, SaysWhenTheJournalCannotBeRead) {
  platform_.system_records.access = RecordAccess::kDenied;
  EXPECT_EQ(Run({}), kExitNoRecords);
  EXPECT_THAT(out_, HasSubstr("This user cannot read the system journal: run "
                              "it with sudo or as a member of systemd-journal "
                              "or adm.\n"));
}

// Windows: the same report from the event logs the fake platform recorded.
class WindowsHistoryTest : public HistoryMainTest {
 protected:
  WindowsHistoryTest() {
    program_.name = "velmora-check.exe";
    program_.service_unit.clear();
    program_.history_task = "\\Velmora";
  }

  RecordEntry Event(std::uint64_t usec, const char* provider, const char* id,
                    std::map<std::string, std::string> data = {}) {
    data["Provider"] = provider;
    data["EventID"] = id;
    return {usec, "", std::move(data)};
  }
};

TEST_F(WindowsHistoryTest, TellsTheTasksRunsTheRequestsAndTheSleeps) {
  const char* const kPower = "Microsoft-Windows-Kernel-Power";
  platform_.system_records.entries = {
      Event(kNow - 5 * kHour, "Microsoft-Windows-TaskScheduler", "100",
            {{"TaskName", "\\Velmora"}}),
      Event(kNow - 5 * kHour, kPower, "187",
            {{"ApiCallerName", "Velmora.exe"}, {"TargetState", "4"}}),
      Event(kNow - 5 * kHour, kPower, "42", {{"TargetState", "4"}}),
      Event(kNow - 4 * kHour, "Microsoft-Windows-Power-Troubleshooter", "1",
            {{"WakeSourceText", "Intel(R) Ethernet Connection"}}),
      // Another program asks for hibernation and gets it.
      Event(kNow - 2 * kHour, kPower, "187",
            {{"ApiCallerName", "C:\\Backup\\after-backup.exe"},
             {"TargetState", "5"}}),
      Event(kNow - 2 * kHour, kPower, "42", {{"TargetState", "5"}}),
      Event(kNow - kHour, kPower, "107"),
  };
  EXPECT_EQ(Run({u"--json"}), kExitRequest);
  EXPECT_EQ(platform_.record_queries.at(0).unit, "\\Velmora");
  const JsonValue json = JsonReader::Parse(out_);
  EXPECT_EQ(json["source"].string, "event_logs");
  EXPECT_FALSE(json["reasons_recorded"].boolean);
  EXPECT_EQ(json["service_starts"].number, 1);
  ASSERT_EQ(json["requests"].array.size(), 2u);
  EXPECT_EQ(json["requests"][0]["by"].string, "velmora");
  EXPECT_EQ(json["requests"][1]["by"].string, "C:\\Backup\\after-backup.exe");
  EXPECT_TRUE(json["requests"][1]["hibernate"].boolean);
  ASSERT_EQ(json["sleeps"].array.size(), 2u);
  EXPECT_EQ(json["sleeps"][0]["wake_source"].string,
            "Intel(R) Ethernet Connection");
  EXPECT_EQ(json["sleeps"][1]["state"].string, "hibernate");
  EXPECT_TRUE(json["sleeps"][1]["wake_source"].is_null());

  EXPECT_EQ(Run({}), kExitRequest);
  EXPECT_THAT(out_, HasSubstr("    2026-12-14 04:00:00  hibernation asked by "
                              "C:\\Backup\\after-backup.exe\n"));
  EXPECT_THAT(out_, HasSubstr("  The task ran 1 time.\n"));
  EXPECT_THAT(out_, HasSubstr("not recorded on Windows"));
}

TEST_F(WindowsHistoryTest, UnderWineTheMissingLogsTakeOneLine) {
  platform_.system_records.access = RecordAccess::kMissing;
  EXPECT_EQ(Run({}), kExitNoRecords);
  EXPECT_EQ(out_,
            "History from 2026-12-13 06:00:00 to 2026-12-14 06:00:00, from "
            "the event logs.\n"
            "The System and Task Scheduler event logs are missing or empty "
            "here (as under Wine): there is no history to tell.\n");
}

}  // namespace
}  // namespace velmora::check
