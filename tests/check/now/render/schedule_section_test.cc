#include "tools/check/now/render/schedule_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "tests/check/now/windows_machine.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;
using namespace windows_machine;

// The report on Windows, as text and as JSON, in each state of the task:
// what the decision line says, what the exit code says, and the lines that
// say why.
TEST(WindowsReportTest, TheTaskInTextAndJson) {
  const ReportCase cases[] = {
      {"the shipped task",
       [](FakePlatform&) {},
       "",
       0,
       "when_windows_idle",
       {"Schedule: the task \\Velmora runs this Velmora.exe.\n  Enabled.\n",
        "  Runs as SYSTEM: Velmora sees every process, and the task runs "
        "whether or not anyone is signed in.\n",
        "  Command: \"C:\\Program Files\\Velmora\\Velmora.exe\" with no "
        "arguments: Velmora asks for sleep.\n",
        "  Starts: each time Windows finds the computer idle: about 4 minutes "
        "without input on Windows 8 and later.\n",
        "  Idle condition: it starts only while Windows finds the computer "
        "idle, and waits up to 1 h for that; the idle time it sets (20 min) "
        "is not used by Windows 8 and later.\n",
        "  On battery: it starts on battery power too.\n",
        "  Last run: 4 min ago, result 0: it ran.\n",
        "  Next run: none planned by time.\n",
        "Decision: SLEEP the next time Windows finds the computer idle.\n",
        "  Sleep: S3: Velmora's request puts the computer to sleep.\n",
        "  Hibernation: available.\n",
        "  Sleep and wake: last sleep 3 h ago, last wake 2 h ago.\n"},
       {"cannot be carried out"},
       [](const JsonValue& json) {
         const JsonValue& schedule = json["schedule"];
         EXPECT_TRUE(schedule["reached"].boolean);
         EXPECT_TRUE(schedule["timer"].is_null());
         EXPECT_TRUE(schedule["gate"].is_null());
         const JsonValue& task = schedule["task"];
         EXPECT_EQ(task["path"].string, "\\Velmora");
         EXPECT_TRUE(task["enabled"].boolean);
         EXPECT_TRUE(task["system_account"].boolean);
         EXPECT_EQ(task["logon"].string, "service_account");
         EXPECT_FALSE(task["hibernate"].boolean);
         EXPECT_EQ(task["triggers"][0]["kind"].string, "idle");
         EXPECT_TRUE(task["run_only_if_idle"].boolean);
         EXPECT_FALSE(task["disallow_start_on_batteries"].boolean);
         EXPECT_FALSE(task["never_run"].boolean);
         EXPECT_EQ(task["last_result"].number, 0);
         EXPECT_EQ(task["last_run_usec"].number,
                   static_cast<double>(kNow - 4 * kMin));
         EXPECT_TRUE(task["next_run_usec"].is_null());
         EXPECT_EQ(json["power"]["sleep"].string, "s3");
         EXPECT_EQ(json["power"]["hibernation"].string, "available");
         EXPECT_EQ(json["verdict"]["request"].string, "sleep");
         EXPECT_FALSE(json["verdict"]["cannot_suspend"].boolean);
       }},
      {"no task",
       [](FakePlatform& p) { p.task_status->tasks.clear(); },
       "",
       0,
       "no_task",
       {"Schedule: no task in the Task Scheduler runs C:\\Program "
        "Files\\Velmora\\Velmora.exe; README.txt says how to register "
        "one.\n",
        "Decision: nothing will happen: no task runs Velmora.exe.\n"},
       {"Without elevation"},
       [](const JsonValue& json) {
         EXPECT_TRUE(json["schedule"]["task"].is_null());
         EXPECT_EQ(json["schedule"]["other_tasks"].array.size(), 0u);
       }},
      {"no task this user can read",
       [](FakePlatform& p) {
         p.task_status->tasks.clear();
         p.privilege = Privilege::kLimited;
       },
       "",
       0,
       "no_task_seen",
       {"  Without elevation the tasks of other accounts, such as one run as "
        "SYSTEM, may be hidden from you",
        "Decision: nothing will happen, as far as this user can read the "
        "Task Scheduler: no task runs Velmora.exe (from an elevated prompt "
        "velmora-check sees every account's tasks).\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_TRUE(json["schedule"]["limited_view"].boolean);
       }},
      {"a task for another copy",
       [](FakePlatform& p) { TheTask(p).program = u"C:\\Old\\Velmora.exe"; },
       "",
       0,
       "no_task",
       {"  The task \\Velmora runs C:\\Old\\Velmora.exe, not this one.\n",
        "Decision: nothing will happen: no task runs Velmora.exe (\\Velmora "
        "runs C:\\Old\\Velmora.exe).\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_EQ(json["schedule"]["other_tasks"][0]["program"].string,
                   "C:\\Old\\Velmora.exe");
       }},
      {"disabled",
       [](FakePlatform& p) {
         TheTask(p).enabled = false;
         TheTask(p).state = TaskState::kDisabled;
       },
       "",
       0,
       "task_disabled",
       {"  DISABLED.\n",
        "Decision: nothing will happen: the task \\Velmora is disabled.\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_FALSE(json["schedule"]["task"]["enabled"].boolean);
         EXPECT_EQ(json["schedule"]["task"]["state"].string, "disabled");
       }},
      {"a user's task without elevation",
       [](FakePlatform& p) {
         ScheduledTask& t = TheTask(p);
         t.account = u"PC\\ann";
         t.system_account = false;
         t.logon = TaskLogon::kInteractive;
         t.highest_run_level = false;
         t.disallow_start_on_batteries = true;
         t.stop_if_going_on_batteries = true;
       },
       "",
       0,
       "when_windows_idle",
       {"  Runs as PC\\ann, only while that user is signed in, without "
        "elevation: Velmora sees only that account's own programs, not those "
        "of other accounts, of services or run elevated.\n",
        "  On battery: it never starts on battery power (\"Start the task "
        "only if the computer is on AC power\"), and is stopped when the "
        "computer switches to battery.\n"},
       {"SYSTEM"},
       [](const JsonValue& json) {
         const JsonValue& task = json["schedule"]["task"];
         EXPECT_EQ(task["account"].string, "PC\\ann");
         EXPECT_FALSE(task["system_account"].boolean);
         EXPECT_EQ(task["logon"].string, "interactive");
         EXPECT_TRUE(task["disallow_start_on_batteries"].boolean);
       }},
      {"the task passes -h",
       [](FakePlatform& p) { TheTask(p).arguments = u"-h"; },
       "",
       0,
       "when_windows_idle",
       {"with arguments \"-h\": Velmora asks for hibernation.\n",
        "  velmora-check was given other arguments: the decision line says "
        "what the task's request does.\n",
        "Decision: HIBERNATE the next time Windows finds the computer "
        "idle.\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_TRUE(json["schedule"]["task"]["hibernate"].boolean);
         EXPECT_EQ(json["verdict"]["request"].string, "hibernate");
         EXPECT_FALSE(json["decision"]["hibernate"].boolean);
       }},
      {"the same -h given to velmora-check",
       [](FakePlatform& p) { TheTask(p).arguments = u"-h"; },
       "-h",
       0,
       "when_windows_idle",
       {"Decision: HIBERNATE the next time"},
       {"velmora-check was given other arguments"},
       nullptr},
      {"never run",
       [](FakePlatform& p) {
         TheTask(p).last_run_usec = 0;
         TheTask(p).last_result = kTaskHasNotRun;
       },
       "",
       0,
       "when_windows_idle",
       {"  Last run: never.\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_TRUE(json["schedule"]["task"]["never_run"].boolean);
         EXPECT_TRUE(json["schedule"]["task"]["last_run_usec"].is_null());
       }},
      {"the last result not 0",
       [](FakePlatform& p) { TheTask(p).last_result = 0x80070005; },
       "",
       0,
       "when_windows_idle",
       {"  Last run: 4 min ago, result 0x80070005: access was denied.\n"},
       {},
       [](const JsonValue& json) {
         EXPECT_EQ(json["schedule"]["task"]["last_result"].number,
                   static_cast<double>(0x80070005));
       }},
      {"a daily task",
       [](FakePlatform& p) {
         TheTask(p).triggers = {
             {TaskTriggerKind::kDaily, true, "2026-12-01T22:00:00", "", 1},
             {TaskTriggerKind::kIdle, false, "", "", 0}};
         TheTask(p).next_run_usec = kNow + 180 * kMin;
       },
       "",
       0,
       "task_triggers",
       {"  Starts: every day at 22:00.\n",
        "  Starts: each time Windows finds the computer idle: about 4 minutes "
        "without input on Windows 8 and later (disabled).\n",
        "  Next run: in 3 h.\n",
        "Decision: SLEEP when the task \\Velmora starts (every day at 22:00; "
        "next in 3 h).\n"},
       {},
       nullptr},
      {"no enabled trigger",
       [](FakePlatform& p) { TheTask(p).triggers[0].enabled = false; },
       "",
       0,
       "no_trigger",
       {"Decision: nothing will happen on its own: the task \\Velmora has no "
        "enabled trigger.\n"},
       {},
       nullptr},
      {"the Task Scheduler cannot be read",
       [](FakePlatform& p) {
         p.task_status = TaskScheduleStatus{};
         p.task_status->problem = "the service did not answer (0x80070005)";
       },
       "",
       0,
       "unknown",
       {"Schedule: the Task Scheduler could not be read: the service did not "
        "answer (0x80070005).\n",
        "Decision: SLEEP. No path matches a filter"},
       {},
       [](const JsonValue& json) {
         EXPECT_FALSE(json["schedule"]["reached"].boolean);
         EXPECT_EQ(json["schedule"]["problem"].string,
                   "the service did not answer (0x80070005)");
       }},
      // What Wine gives: the task found by name, with its settings, but
      // neither its command, its account, its triggers nor its runs.
      {"a task read in part",
       [](FakePlatform& p) {
         ScheduledTask& t = TheTask(p);
         t.command = t.program = u"";
         t.account = u"";
         t.system_account = false;
         t.triggers.clear();
         t.action_read = t.account_read = t.triggers_read = false;
         t.last_run_read = t.next_run_read = false;
         t.last_result = kTaskHasNotRun;
         p.task_status->unreadable_folders = 1;
       },
       "-h",
       0,
       "task_triggers",
       {"Schedule: the task \\Velmora runs Velmora.exe, by its name.\n",
        "  Account: could not be read.\n",
        "  Command: could not be read; the task is taken for Velmora's by its "
        "name.\n",
        "  Starts: could not be read.\n",
        "  Idle condition: it starts only while Windows finds the computer "
        "idle",
        "  Last run: could not be read.\n", "  Next run: could not be read.\n",
        "Decision: HIBERNATE when the task \\Velmora starts.\n"},
       {"never", "velmora-check was given other arguments"},
       [](const JsonValue& json) {
         const JsonValue& task = json["schedule"]["task"];
         EXPECT_TRUE(json["schedule"]["by_name"].boolean);
         EXPECT_TRUE(task["command"].is_null());
         EXPECT_TRUE(task["hibernate"].is_null());
         EXPECT_TRUE(task["account"].is_null());
         EXPECT_TRUE(task["triggers"].is_null());
         EXPECT_TRUE(task["never_run"].is_null());
         EXPECT_TRUE(task["last_result"].is_null());
         EXPECT_TRUE(task["run_only_if_idle"].boolean);
         // The request is the one velmora-check was given.
         EXPECT_EQ(json["verdict"]["request"].string, "hibernate");
       }},
      {"a folder that cannot be listed",
       [](FakePlatform& p) {
         p.task_status->tasks.clear();
         p.task_status->unreadable_folders = 1;
       },
       "",
       0,
       "no_task_seen",
       {"  1 folder of the Task Scheduler could not be listed: tasks in it "
        "are not seen, unless named \"Velmora\".\n"},
       {"Without elevation"},
       nullptr},
  };
  for (const ReportCase& c : cases) ExpectReport(c);
}

// The Linux report has no task, and says so in the shape of its JSON.
TEST(WindowsReportTest, NoTaskSectionWithoutATaskName) {
  FakePlatform platform;
  SetUpWindowsMachine(platform);
  CheckRequest request;
  request.velmora_name = u"Velmora.exe";
  const CheckReport report = GatherReport(platform, platform, request);
  EXPECT_FALSE(report.task.known);
  EXPECT_TRUE(platform.task_queries.empty());
  EXPECT_THAT(FormatText(report, false), Not(HasSubstr("Schedule:")));
  EXPECT_TRUE(JsonReader::Parse(FormatJson(report))["schedule"].is_null());
}

}  // namespace
}  // namespace velmora::check
