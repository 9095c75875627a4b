#include "tools/check/now/render/format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/check/now/render/report_fixture.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"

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

class ReportJsonTest : public ReportFixture {};

TEST_F(ReportJsonTest, JsonCarriesTheFactsAndParsesBack) {
  const CheckReport report = Gather(
      "[ filters ]\n[filters]\nplayer.exe\nregexp: (\n*\nplayer.exe\n",
      {u"C:\\Apps\\player.exe", u"C:\\Apps\\caf\u00e9.exe"}, /*all=*/true);
  const JsonValue json = JsonReader::Parse(FormatJson(report));

  const JsonValue& config = json["config"];
  EXPECT_EQ(config["path"].string, "C:\\Velmora\\Velmora.ini");
  EXPECT_TRUE(config["read"].boolean);
  EXPECT_TRUE(config["problem"].is_null());
  EXPECT_EQ(config["encoding"].string, "ansi");
  EXPECT_EQ(config["size"].number, 56);
  EXPECT_EQ(config["lines"].number, 6);
  EXPECT_TRUE(config["filters_section"].boolean);

  const JsonValue& filters = json["filters"];
  ASSERT_EQ(filters.array.size(), 4u);
  EXPECT_EQ(filters[0]["line"].number, 3);
  EXPECT_EQ(filters[0]["text"].string, "player.exe");
  EXPECT_EQ(filters[0]["kind"].string, "wildcard");
  EXPECT_EQ(filters[0]["pattern"].string, "player\\.exe");
  EXPECT_TRUE(filters[0]["compile_error"].is_null());
  EXPECT_EQ(filters[1]["kind"].string, "regexp");
  EXPECT_FALSE(filters[1]["compiles"].boolean);
  EXPECT_THAT(filters[1]["compile_error"]["message"].string,
              HasSubstr("missing closing parenthesis"));
  EXPECT_EQ(filters[1]["compile_error"]["offset"].number, 1);
  EXPECT_TRUE(filters[2]["matches_empty"].boolean);
  EXPECT_TRUE(filters[2]["matches_velmora"].boolean);
  EXPECT_EQ(filters[3]["same_as_line"].number, 3);

  ASSERT_EQ(json["notes"].array.size(), 1u);
  EXPECT_EQ(json["notes"][0]["kind"].string, "spaced_filters_header");
  EXPECT_EQ(json["notes"][0]["line"].number, 1);
  EXPECT_EQ(json["notes"][0]["text"].string, "[ filters ]");

  EXPECT_EQ(json["velmora_path"].string, "C:\\Velmora\\velmora");
  const JsonValue& processes = json["processes"];
  EXPECT_EQ(processes["source"].string, "running");
  EXPECT_EQ(processes["listed"].number, 2);
  EXPECT_TRUE(processes["velmora_added"].boolean);
  ASSERT_EQ(processes["paths"].array.size(), 3u);
  EXPECT_EQ(processes["paths"][1].string, "C:\\Apps\\player.exe");
  EXPECT_EQ(processes["paths"][0].string, "C:\\Apps\\caf\xC3\xA9.exe");

  const JsonValue& decision = json["decision"];
  EXPECT_TRUE(decision["request"].is_null());
  EXPECT_EQ(decision["filters"].number, 3);
  // ".*" sorts before "player\.exe" and matches the first path.
  EXPECT_EQ(decision["veto"]["path"].string, "C:\\Apps\\caf\xC3\xA9.exe");
  EXPECT_EQ(decision["veto"]["filter"].string, ".*");
  EXPECT_EQ(decision["veto"]["line"].number, 5);
  EXPECT_EQ(decision["matches"].array.size(), 4u);
}

TEST_F(ReportJsonTest, JsonOfAFileNotReadAndARequest) {
  const JsonValue json = JsonReader::Parse(FormatJson(
      Gather("[f", {u"C:\\Apps\\player.exe"}, /*all=*/false, u"-hibernate")));
  EXPECT_FALSE(json["config"]["read"].boolean);
  EXPECT_EQ(json["config"]["problem"].string, "too_small");
  EXPECT_EQ(json["config"]["size"].number, 2);
  EXPECT_TRUE(json["config"]["encoding"].is_null());
  EXPECT_EQ(json["decision"]["request"].string, "hibernate");
  EXPECT_EQ(json["decision"]["arguments"].string, "-hibernate");
  EXPECT_TRUE(json["decision"]["veto"].is_null());
  EXPECT_TRUE(json["decision"]["matches"].is_null());
}

TEST_F(ReportJsonTest, JsonCarriesTheScheduleTheGateAndTheVerdict) {
  constexpr std::uint64_t kMin = 60ULL * 1000000;
  ScheduleStatus schedule;
  schedule.reached = true;
  schedule.timer_found = true;
  schedule.timer_file_state = "enabled";
  schedule.timer_active_state = "active";
  schedule.last_trigger_usec = 1000 * kMin;
  schedule.next_elapse_usec = 1010 * kMin;
  schedule.service_found = true;
  schedule.service_environment = {"VELMORA_IDLE_TIME=45min"};
  schedule.service_user = "_velmora";
  schedule.service_uid = 998;
  schedule.now_usec = 1005 * kMin;
  IdleStatus idle;
  idle.reached = true;
  idle.hints = {false, 990 * kMin};
  idle.now_usec = 1005 * kMin;
  idle.sessions_listed = true;
  idle.sessions = {{.id = "2",
                    .uid = 1000,
                    .user = "ann",
                    .seat = "seat0",
                    .type = "x11",
                    .kind = "user"}};
  idle.locks_listed = true;
  idle.locks = {{"idle", "firefox", "Playing video", "block", 1000, 4242},
                {"sleep", "apt", "Upgrading", "block", 0, 5}};
  PowerStatus power;
  power.reached = true;
  power.locks_listed = true;
  power.locks = idle.locks;
  platform_.schedule_status = schedule;
  platform_.idle_status = idle;
  platform_.power_status = power;
  platform_.files[u"C:\\Velmora\\Velmora.ini"].bytes = "[filters]\nzzz\n";
  CheckRequest request;
  request.timer_unit = "velmora.timer";
  request.service_unit = "velmora.service";
  const JsonValue json = JsonReader::Parse(
      FormatJson(GatherReport(platform_, platform_, request)));

  const JsonValue& units = json["schedule"];
  EXPECT_TRUE(units["reached"].boolean);
  EXPECT_EQ(units["timer"]["unit"].string, "velmora.timer");
  EXPECT_EQ(units["timer"]["file_state"].string, "enabled");
  EXPECT_EQ(units["timer"]["active_state"].string, "active");
  EXPECT_EQ(units["timer"]["next_elapse_usec"].number, 1010.0 * kMin);
  EXPECT_EQ(units["service"]["user"].string, "_velmora");
  EXPECT_EQ(units["service"]["uid"].number, 998);
  EXPECT_EQ(units["idle_time"]["text"].string, "45min");
  EXPECT_EQ(units["idle_time"]["usec"].number, 45.0 * kMin);
  const JsonValue& gate = units["gate"];
  EXPECT_EQ(gate["verdict"].string, "busy");
  EXPECT_FALSE(gate["idle_hint"].boolean);
  EXPECT_EQ(gate["sessions"][0]["user"].string, "ann");
  EXPECT_EQ(gate["sessions"][0]["class"].string, "user");
  ASSERT_EQ(gate["idle_locks"].array.size(), 1u);
  EXPECT_EQ(gate["idle_locks"][0]["effect"].string, "stops_idle_gate");
  ASSERT_EQ(gate["busy"].array.size(), 2u);
  EXPECT_EQ(gate["busy"][0].string,
            "session 2 of ann on seat0 (x11) is in use");

  const JsonValue& verdict = json["verdict"];
  EXPECT_EQ(verdict["forecast"].string, "when_idle");
  EXPECT_THAT(verdict["message"].string,
              ::testing::StartsWith("SLEEP once idle for 45 min (in use now"));
  EXPECT_EQ(verdict["exit_code"].number, 0);
  EXPECT_EQ(json["system"]["locks"][1]["effect"].string, "refuses");

  // Windows, and any platform that cannot tell: no schedule at all.
  const JsonValue plain = JsonReader::Parse(FormatJson(Gather("[f", {})));
  EXPECT_TRUE(plain["schedule"].is_null());
  EXPECT_EQ(plain["verdict"]["forecast"].string, "unknown");
}

}  // namespace
}  // namespace velmora::check
