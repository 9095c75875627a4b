// What velmora-check learns of Windows beyond Velmora's own calls: the
// scheduled tasks that run Velmora.exe, read from the Task Scheduler and
// never changed, and the power states the machine has.
#ifndef VELMORA_PLATFORM_WINDOWS_FACTS_H_
#define VELMORA_PLATFORM_WINDOWS_FACTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// When the Task Scheduler starts a task (its TASK_TRIGGER_TYPE2).
enum class TaskTriggerKind {
  kOther,         // a kind velmora-check does not name
  kIdle,          // each time Windows finds the computer idle
  kTime,          // once, at a time
  kDaily,         // every N days
  kWeekly,        // on some days of the week
  kMonthly,       // on some days of the month
  kBoot,          // at system start-up
  kLogon,         // when a user signs in
  kRegistration,  // when the task is created or changed
  kEvent,         // when an event is logged
  kSessionState,  // on a session's connection, lock or unlock
};

struct TaskTrigger {
  TaskTriggerKind kind = TaskTriggerKind::kOther;
  bool enabled = true;
  // The trigger's start as the task holds it ("2026-12-14T22:00:00"); empty
  // when it has none.
  std::string start;
  // How often it repeats once started (an ISO 8601 span, "PT15M"); empty:
  // it does not repeat.
  std::string repetition;
  std::uint32_t days_interval = 0;  // kDaily: every this many days
};

// How the Task Scheduler signs the task's account in (TASK_LOGON_TYPE).
enum class TaskLogon {
  kUnknown,
  kServiceAccount,  // SYSTEM, LOCAL SERVICE or NETWORK SERVICE
  kInteractive,     // only while that user is signed in
  kPassword,        // with a stored password, signed in or not
  kS4u,             // signed in or not, without a password (no network)
  kGroup,           // a group: whoever of it is signed in
};

// The states of a registered task (TASK_STATE).
enum class TaskState { kUnknown, kDisabled, kQueued, kReady, kRunning };

// What the Task Scheduler reports for a task that never ran
// (SCHED_S_TASK_HAS_NOT_RUN), and for one running now (SCHED_S_TASK_RUNNING).
inline constexpr std::uint32_t kTaskHasNotRun = 0x00041303;
inline constexpr std::uint32_t kTaskRunning = 0x00041301;

struct ScheduledTask {
  std::u16string path;  // "\Velmora", "\Folder\Name"
  bool enabled = false;
  TaskState state = TaskState::kUnknown;
  // The first exec action that names the program asked about (or the first
  // exec action at all): its command as written, the same with environment
  // variables expanded and quotes removed, and its arguments.
  std::u16string command;
  std::u16string program;
  std::u16string arguments;
  // The account the task runs as, as it holds it ("S-1-5-18", "SYSTEM",
  // "PC\ann"); empty: none given (whoever registered it).
  std::u16string account;
  bool system_account = false;  // LocalSystem (S-1-5-18, SYSTEM)
  TaskLogon logon = TaskLogon::kUnknown;
  bool highest_run_level = false;  // "run with highest privileges"
  std::vector<TaskTrigger> triggers;
  // The idle condition ("start only if the computer is idle") and its
  // settings, ISO 8601 spans as the task holds them.
  bool run_only_if_idle = false;
  std::string idle_duration;
  std::string idle_wait_timeout;
  bool stop_on_idle_end = false;
  // The battery conditions.
  bool disallow_start_on_batteries = false;
  bool stop_if_going_on_batteries = false;
  // CLOCK_REALTIME (the Unix epoch), in microseconds; 0: none.
  std::uint64_t last_run_usec = 0;
  std::uint64_t next_run_usec = 0;
  // The last run's result: 0, the program's exit code, a Task Scheduler
  // code (kTaskHasNotRun, ...) or an HRESULT.
  std::uint32_t last_result = kTaskHasNotRun;
  // False for each part the Task Scheduler would not give (Wine, for one,
  // gives a task's name and settings but not its actions, account,
  // triggers or runs): the values above then stay as they are.
  bool action_read = true;    // command, program, arguments
  bool account_read = true;   // account, logon, run level
  bool triggers_read = true;  // triggers
  bool last_run_read = true;  // last run time and result
  bool next_run_read = true;  // next run time
};

struct TaskScheduleStatus {
  // False when the Task Scheduler could not be asked; `problem` then says
  // why in a few plain words.
  bool reached = false;
  std::string problem;
  std::vector<ScheduledTask> tasks;
  // Folders this user may not list: tasks in them are not seen.
  std::uint32_t unreadable_folders = 0;
  std::uint64_t now_usec = 0;  // CLOCK_REALTIME when asked
};

// The power states Windows reports (GetPwrCapabilities) and when it last
// slept and woke (CallNtPowerInformation).
struct PowerStates {
  // False when Windows did not say; `problem` then says why.
  bool reached = false;
  std::string problem;
  bool s1 = false, s2 = false, s3 = false;  // the sleep states
  bool s4 = false;                          // hibernation supported
  bool hiber_file = false;                  // and switched on
  bool modern_standby = false;              // AoAc: S0 low power idle
  // False when the times could not be read.
  bool times_known = false;
  // CLOCK_REALTIME, in microseconds; 0: not since Windows started.
  std::uint64_t last_sleep_usec = 0;
  std::uint64_t last_wake_usec = 0;
  std::uint64_t now_usec = 0;
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_WINDOWS_FACTS_H_
