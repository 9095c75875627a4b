// A Windows machine on the fake platform: velmora-check.exe beside the
// shipped Velmora.exe and its task, elevated, with S3 sleep and
// hibernation. For the tests of the gathering, and for those of the
// report's sections, with the check of a report in text and JSON.
#ifndef VELMORA_TESTS_CHECK_NOW_WINDOWS_MACHINE_H_
#define VELMORA_TESTS_CHECK_NOW_WINDOWS_MACHINE_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"

namespace velmora::check::windows_machine {

inline constexpr std::uint64_t kMin = 60ULL * 1000000;
inline constexpr std::uint64_t kNow = 1'800'000'000ULL * 1000000;

inline constexpr char16_t kVelmora[] =
    u"C:\\Program Files\\Velmora\\Velmora.exe";

// The task README.txt registers: Velmora.exe as SYSTEM, each time Windows
// finds the computer idle, on battery power too; it last ran 4 minutes ago.
inline ScheduledTask ShippedTask() {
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
inline void SetUpWindowsMachine(FakePlatform& platform) {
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

inline CheckReport GatherOnWindows(FakePlatform& platform,
                                   WideString arguments) {
  CheckRequest request;
  request.velmora_name = u"Velmora.exe";
  request.task_name = u"Velmora";
  request.arguments = std::move(arguments);
  return GatherReport(platform, platform, request);
}

inline ScheduledTask& TheTask(FakePlatform& p) {
  return p.task_status->tasks[0];
}

// A state of the machine, and what its report says: the decision line, the
// exit code, and the lines that say why.
struct ReportCase {
  const char* name;
  void (*change)(FakePlatform&);
  const char* arguments;  // velmora-check's, behind "--"
  int exit_code;
  const char* forecast;
  std::vector<std::string> lines;      // in the text, in this order
  std::vector<std::string> not_lines;  // nowhere in the text
  void (*json)(const velmora::testing::JsonValue& report);
};

// Gathers the report on the machine as `c` changes it, and checks it as
// text and as JSON.
inline void ExpectReport(const ReportCase& c) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  using velmora::testing::JsonReader;
  using velmora::testing::JsonValue;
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

}  // namespace velmora::check::windows_machine

#endif  // VELMORA_TESTS_CHECK_NOW_WINDOWS_MACHINE_H_
