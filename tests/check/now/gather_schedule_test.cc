#include "tools/check/now/gather_schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"
#include "tools/check/now/verdict.h"

namespace velmora::check {
namespace {

constexpr std::uint64_t kMin = 60ULL * 1000000;
constexpr std::uint64_t kNow = 1'800'000'000ULL * 1000000;

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

constexpr char16_t kVelmora[] = u"C:\\Program Files\\Velmora\\Velmora.exe";

// The task README.txt registers: Velmora.exe as SYSTEM, each time Windows
// finds the computer idle, on battery power too; it last ran 4 minutes ago.
ScheduledTask ShippedTask() {
  ScheduledTask task;
  task.path = u"\\Velmora";
  task.enabled = true;
  task.state = TaskState::kReady;
  task.command = u"\"C:\\Program Files\\Velmora\\Velmora.exe\"";
  task.program = kVelmora;
  task.account = u"S-1-5-18";
  task.system_account = true;
  task.logon = TaskLogon::kServiceAccount;
  task.highest_run_level = true;
  task.triggers = {{TaskTriggerKind::kIdle, true, "", "", 0}};
  task.run_only_if_idle = true;
  task.idle_duration = "PT20M";
  task.idle_wait_timeout = "PT1H";
  task.last_run_usec = kNow - 4 * kMin;
  task.last_result = 0;
  return task;
}

// velmora-check.exe beside Velmora.exe, elevated, with one filter and no
// program running; S3 sleep and hibernation available.
void SetUpWindowsMachine(FakePlatform& platform) {
  platform.module_path = u"C:\\Program Files\\Velmora\\velmora-check.exe";
  platform.files[u"C:\\Program Files\\Velmora\\Velmora.ini"].bytes =
      "[filters]\r\nplayer.exe\r\n";
  platform.privilege = Privilege::kFull;
  TaskScheduleStatus tasks;
  tasks.reached = true;
  tasks.now_usec = kNow;
  tasks.tasks = {ShippedTask()};
  platform.task_status = tasks;
  PowerStates power;
  power.reached = true;
  power.s3 = power.s4 = power.hiber_file = true;
  power.times_known = true;
  power.last_sleep_usec = kNow - 180 * kMin;
  power.last_wake_usec = kNow - 120 * kMin;
  power.now_usec = kNow;
  platform.power_states = power;
}

CheckReport GatherOnWindows(FakePlatform& platform, WideString arguments) {
  CheckRequest request;
  request.velmora_name = u"Velmora.exe";
  request.task_name = u"Velmora";
  request.arguments = std::move(arguments);
  return GatherReport(platform, platform, request);
}

ScheduledTask& TheTask(FakePlatform& p) { return p.task_status->tasks[0]; }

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

// The report on Windows, as text and as JSON, in each state of the task and
// the power states: what the decision line says, what the exit code says,
// and the lines that say why.
TEST(WindowsReportTest, TheTaskAndThePowerStatesInTextAndJson) {
  struct Case {
    const char* name;
    void (*change)(FakePlatform&);
    const char* arguments;  // velmora-check's, behind "--"
    int exit_code;
    const char* forecast;
    std::vector<std::string> lines;      // in the text, in this order
    std::vector<std::string> not_lines;  // nowhere in the text
    void (*json)(const JsonValue& report);
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    SetUpWindowsMachine(platform);
    c.change(platform);
    const WideString arguments(c.arguments,
                               c.arguments + std::strlen(c.arguments));
    const CheckReport report = GatherOnWindows(platform, arguments);
    EXPECT_EQ(report.verdict.exit_code, c.exit_code);
    const std::string text = FormatText(report, /*verbose=*/false);
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << text;
      if (found != std::string::npos) at = found + line.size();
    }
    for (const std::string& line : c.not_lines) {
      EXPECT_THAT(text, Not(HasSubstr(line)));
    }
    const JsonValue json = JsonReader::Parse(FormatJson(report));
    EXPECT_EQ(json["verdict"]["forecast"].string, c.forecast);
    EXPECT_EQ(json["verdict"]["exit_code"].number, c.exit_code);
    if (c.json) c.json(json);
  }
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
