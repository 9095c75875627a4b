// Velmora's scheduled task as the Task Scheduler holds it. This is the one
// place that says when the task runs (its triggers, their repetition, the
// idle condition), on which power, as whom, and what it runs. Portable C++:
// the installer's custom action renders it as XML and registers that, the
// unit tests read it on Linux, the shipped XML files are checked against it,
// and velmora-check can compare a registered task with it.
#ifndef VELMORA_PLATFORM_TASK_DEFINITION_H_
#define VELMORA_PLATFORM_TASK_DEFINITION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::task {

// The task's name in the root folder of the Task Scheduler Library.
inline constexpr std::u16string_view kTaskName = u"Velmora";
// How often the task runs again while the computer stays idle: the Linux
// timer's period (dist/linux/velmora.timer).
inline constexpr std::string_view kCadence = "PT10M";
// The moment the repeating trigger counts its periods from; any moment in the
// past does, and a fixed one keeps the XML the same for every installation.
inline constexpr std::string_view kCadenceStart = "2000-01-01T00:00:00";

// Whom the task runs as.
enum class TaskAccount {
  kSystem,        // LocalSystem (S-1-5-18), highest run level
  kSignedInUser,  // the account that registers it, while it is signed in
};

// One program the task starts, in order with the others.
struct ExecAction {
  std::u16string command;    // the program's path, in quotes
  std::u16string arguments;  // empty: none
  bool operator==(const ExecAction&) const = default;
};

enum class TriggerKind { kIdle, kTime };

// A trigger and its repetition pattern, ISO 8601 as the schema writes them.
struct Trigger {
  TriggerKind kind = TriggerKind::kIdle;
  bool enabled = true;
  std::string start_boundary;       // local time; empty: none
  std::string repetition_interval;  // empty: no repetition
  std::string repetition_duration;  // empty: repeated indefinitely
  bool operator==(const Trigger&) const = default;
};

struct IdleSettings {
  std::string duration;      // ignored by Windows 8 and later
  std::string wait_timeout;  // ignored by Windows 8 and later
  bool stop_on_idle_end = false;
  bool restart_on_idle = false;
  bool operator==(const IdleSettings&) const = default;
};

struct TaskDefinition {
  std::u16string description;
  TaskAccount account = TaskAccount::kSystem;
  std::vector<Trigger> triggers;
  bool run_only_if_idle = true;
  IdleSettings idle;
  bool disallow_start_if_on_batteries = false;
  bool stop_if_going_on_batteries = false;
  std::string multiple_instances;  // "IgnoreNew", ...
  bool start_when_available = false;
  bool wake_to_run = false;
  std::string execution_time_limit;
  int priority = 7;
  std::vector<ExecAction> actions;
  bool operator==(const TaskDefinition&) const = default;
};

// Velmora.exe in `folder` (with or without a final backslash), with "-h"
// when `hibernate`.
ExecAction VelmoraAction(std::u16string_view folder, bool hibernate);

// The definition Velmora's task is registered with: started when the
// computer goes idle and again every kCadence while it stays idle, never
// while someone uses it, on battery power too, as `account`. `actions` run
// in their order at each start.
TaskDefinition VelmoraTask(TaskAccount account,
                           std::vector<ExecAction> actions);

// `task` as Task Scheduler XML (schema version 1.2, Windows Vista and
// later), declared UTF-16 as the Task Scheduler's COM interface takes it.
std::u16string TaskXml(const TaskDefinition& task);

// An ISO 8601 duration of the form the schema uses (PnDTnHnMnS, each part
// optional, whole numbers) in seconds; nullopt for anything else.
std::optional<std::uint64_t> DurationSeconds(std::string_view duration);

// True when `triggers` and the idle condition start a task again at least
// every kCadence for as long as the computer stays idle: the condition is
// set, and an enabled trigger repeats that often without end. A task of an
// older installation (an idle trigger alone) lacks it.
bool HasCadence(const std::vector<Trigger>& triggers, bool run_only_if_idle);

}  // namespace velmora::task

#endif  // VELMORA_PLATFORM_TASK_DEFINITION_H_
