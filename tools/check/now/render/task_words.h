// The words of Windows' side of the report: a scheduled task's triggers,
// conditions, account and last result, and the machine's power states, in
// plain words, with the name of each value for --json. Pure functions.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_TASK_WORDS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_TASK_WORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tools/check/now/report.h"

namespace velmora::check {

// The name of each value in --json.
const char* NameOf(TaskTriggerKind value);
const char* NameOf(TaskLogon value);
const char* NameOf(TaskState value);

// An ISO 8601 span as the Task Scheduler holds it ("PT20M", "P1DT2H") in
// microseconds; unset when it is not one.
std::optional<std::uint64_t> ParseTaskSpan(std::string_view text);

// When a trigger starts the task: "each time Windows finds the computer
// idle: about 4 minutes without input on Windows 8 and later", "every day
// at 22:00", with "(disabled)" for a disabled one.
std::string TriggerText(const TaskTrigger& trigger);

// The idle condition, from the task's settings: "none", or "starts only
// while the computer is idle, ...".
std::string IdleConditionText(const ScheduledTask& task);

// The battery conditions: "it also starts on battery power", ...
std::string BatteryText(const ScheduledTask& task);

// The account and what a Velmora.exe run under it can see.
std::string AccountText(const ScheduledTask& task);

// The last run and its result: "never", "4 min ago: 0, it ran",
// "2 h ago: 0x80070005, access denied".
std::string LastRunText(const ScheduledTask& task, std::uint64_t now_usec);

// What the power states make of a request for sleep, or for hibernation.
std::string SleepStateText(const PowerStates& states);
std::string HibernationText(const PowerStates& states);
// The last sleep and wake: "last sleep 3 h ago, last wake 2 h ago".
std::string SleepTimesText(const PowerStates& states);

// Why the machine cannot do what Velmora asks, when verdict.h's CanSuspend
// says so: "this computer has Modern Standby and no S3 sleep, ...".
std::string CannotSuspendText(const PowerStates& states, bool hibernate);

// The names of the sleep and hibernation states for --json: "s3",
// "modern_standby", "none"; "available", "off", "unsupported".
const char* SleepStateName(const PowerStates& states);
const char* HibernationName(const PowerStates& states);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_TASK_WORDS_H_
