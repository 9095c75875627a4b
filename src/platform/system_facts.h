// What velmora-check and velmora-idle learn about the system beyond the
// services Velmora's own run uses (platform.h): who runs a process, whether
// this program is privileged, what the power service and the session
// manager say, when the machine last woke, what the service manager or the
// Task Scheduler says of Velmora's schedule, what a program file runs as,
// and the system's own records of past runs and sleeps.
//
// SystemFacts is an interface of its own so that Velmora, which never asks
// any of this, is built without it: velmora and Velmora.exe include
// platform.h alone and link no facts. Each system answers what it can tell
// in a library of its own, beside its Platform provider (Linux:
// platform/linux/facts, through /proc, logind, systemd and the journal;
// Windows: platform/win32/facts, through the token, toolhelp, powrprof, the
// Task Scheduler and the event logs), and FakePlatform serves facts set by
// hand.
//
// Every method answers "cannot tell" by default, so that a fact is added
// here with its default and each provider takes it up when it can.
#ifndef VELMORA_PLATFORM_SYSTEM_FACTS_H_
#define VELMORA_PLATFORM_SYSTEM_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"  // DWORD and the Windows numbering
#include "platform/system_records.h"

namespace velmora {

// Why a process's image path can or cannot be read by this user.
enum class ImageAccess {
  kUnknown,   // the provider cannot tell
  kReadable,  // its path can be read
  kNoImage,   // it runs no program file (a kernel thread)
  kHidden,    // refused to this user; root or an elevated user would see it
  kEnded,     // it is no longer running
};

struct ProcessDetails {
  std::u16string name;   // the system's short name for it; empty: unknown
  std::u16string owner;  // the user it runs as; empty: unknown
  ImageAccess access = ImageAccess::kUnknown;
};

// Whether this program runs with every right to see other users' processes.
enum class Privilege { kUnknown, kFull, kLimited };

// The system's answer to "could the machine sleep (or hibernate) now?".
enum class PowerAnswer {
  kUnknown,       // not asked, or an answer not understood
  kYes,           // available to this user now
  kNo,            // not available now (refused by policy or a lock)
  kNotAvailable,  // not set up or not supported on this machine
  kChallenge,     // only after an administrator's authorization
};

// A lock another program holds against sleep (logind's inhibitors).
struct InhibitorLock {
  std::string what;  // colon-separated: "sleep", "shutdown", "idle", ...
  std::string who;   // the program's own description of itself
  std::string why;
  std::string mode;  // "block" or "delay"
  std::uint32_t uid = 0;
  std::uint32_t pid = 0;
};

struct PowerStatus {
  // False when the power service could not be asked at all; `problem` then
  // says why in a few plain words ("no system bus", ...).
  bool reached = false;
  std::string problem;
  PowerAnswer can_sleep = PowerAnswer::kUnknown;
  PowerAnswer can_hibernate = PowerAnswer::kUnknown;
  // False when the system does not list its locks to this user.
  bool locks_listed = false;
  std::vector<InhibitorLock> locks;
};

// What the session manager says about idleness (logind's IdleHint and
// IdleSinceHintMonotonic): its aggregate over every session and idle
// inhibitor lock.
struct IdleHints {
  bool idle_hint = false;
  // Since when, in microseconds of CLOCK_REALTIME as the clock reads now:
  // for people only, since a step of the wall clock would count as
  // idleness. 0 when no session has reported a time.
  std::uint64_t idle_since_usec = 0;
  // The same moment in microseconds of CLOCK_MONOTONIC, which no step of
  // the wall clock moves: the idle gate counts on this one. 0: no time.
  std::uint64_t idle_since_monotonic_usec = 0;
};

// One login session, as logind describes it.
struct LoginSession {
  std::string id;
  std::uint32_t uid = 0;
  std::string user;
  std::string seat;                   // "seat0"; empty: none (a remote login)
  std::string tty;                    // "tty2", "pts/0"; empty: none
  std::string display;                // ":0"; empty: none
  std::string type;                   // "x11", "wayland", "tty", "unspecified"
  std::string kind;                   // logind's class: "user", "greeter", ...
  std::string remote_host;            // empty: a local session
  bool idle_hint = false;             // false: in use
  std::uint64_t idle_since_usec = 0;  // CLOCK_REALTIME, as in IdleHints
};

// What the session manager says about idleness now: the aggregate hints
// the idle gate decides on, and the sessions and locks behind them.
struct IdleStatus {
  // False when the session manager could not be asked; `problem` then says
  // why in a few plain words.
  bool reached = false;
  std::string problem;
  IdleHints hints;
  // When the hints were read, in microseconds of CLOCK_REALTIME (for
  // people) and of CLOCK_MONOTONIC (for the gate).
  std::uint64_t now_usec = 0;
  std::uint64_t now_monotonic_usec = 0;
  // While the machine is in use (the hint is false), what keeps it so;
  // otherwise not asked.
  bool sessions_listed = false;
  std::vector<LoginSession> sessions;
  bool locks_listed = false;
  std::vector<InhibitorLock> locks;  // every lock; the idle ones matter here
};

// When the machine last woke from sleep or hibernation, as the system
// tells it: on Linux, what the package's sleep hook recorded at the resume,
// or the moment the sleep target (sleep.target, which every kind of sleep
// pulls in) stopped again after it.
struct WakeStatus {
  // False when the service manager could not be asked; `problem` then says
  // why in a few plain words.
  bool reached = false;
  std::string problem;
  // The sleep target is not inactive: a sleep is being entered, or the
  // machine is waking from one and systemd has not finished yet.
  bool sleeping = false;
  // The last wake, in microseconds of CLOCK_REALTIME as the clock reads
  // now (for people) and of CLOCK_MONOTONIC (for the gate); 0: the machine
  // has not slept since it booted.
  std::uint64_t woke_usec = 0;
  std::uint64_t woke_monotonic_usec = 0;
};

// What the service manager says of a timer and of the service it starts
// (systemd's unit properties), read without changing anything.
struct ScheduleStatus {
  bool reached = false;  // false: not asked; `problem` says why
  std::string problem;
  bool timer_found = false;        // the unit file exists
  std::string timer_file_state;    // "enabled", "disabled", "masked", ...
  std::string timer_active_state;  // "active", "inactive", "failed", ...
  // CLOCK_REALTIME, in microseconds; 0: never, or nothing planned.
  std::uint64_t last_trigger_usec = 0;
  std::uint64_t next_elapse_usec = 0;
  bool service_found = false;
  // "NAME=value" as the service's processes get them, drop-ins included.
  std::vector<std::string> service_environment;
  std::string service_user;  // its User=; empty: root
  // That user's id; unset when the name cannot be resolved here.
  std::optional<std::uint32_t> service_uid;
  std::uint64_t now_usec = 0;  // CLOCK_REALTIME when asked
};

// What a program file runs as. A program started from a link runs the
// link's target, and a script runs its interpreter: the system names that
// file, not the one typed.
struct ProgramFile {
  bool found = false;        // it exists (a name: found on the search path)
  std::u16string real_path;  // every link on the way followed
  bool script = false;       // it starts with "#!"
  std::string first_line;    // then: the rest of its first line, raw
};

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

// The facts, each read without asking the system to change anything. A
// provider that cannot tell one keeps its default.
class SystemFacts {
 public:
  SystemFacts() = default;
  SystemFacts(const SystemFacts&) = delete;
  SystemFacts& operator=(const SystemFacts&) = delete;
  virtual ~SystemFacts() = default;

  // What this user can learn about process `process_id`: its short name,
  // its owner, and whether its image path is readable, and if not, why.
  // Returns false, leaving `details` unchanged, when the provider cannot
  // tell.
  virtual bool DescribeProcess(DWORD /*process_id*/,
                               ProcessDetails* /*details*/) {
    return false;
  }

  // Whether this program runs as root (Linux) or elevated (Windows).
  virtual Privilege GetPrivilege() { return Privilege::kUnknown; }

  // What the system's power service says now, without asking it for
  // anything: whether sleep and hibernation are available and which locks
  // hold them off. Returns false when the provider cannot tell.
  virtual bool GetPowerStatus(PowerStatus* /*status*/) { return false; }

  // What the session manager says about idleness now, without asking it for
  // anything. Returns false when the provider cannot tell.
  virtual bool GetIdleStatus(IdleStatus* /*status*/) { return false; }

  // When the machine last woke from sleep or hibernation, and whether a
  // sleep is under way, without asking for anything. Returns false when the
  // provider cannot tell.
  virtual bool GetWakeStatus(WakeStatus* /*status*/) { return false; }

  // What the service manager says of the timer unit `timer` and the service
  // unit `service` it starts, without changing anything. Returns false when
  // the provider cannot tell.
  virtual bool GetScheduleStatus(const std::string& /*timer*/,
                                 const std::string& /*service*/,
                                 ScheduleStatus* /*status*/) {
    return false;
  }

  // What the program file `name` runs as: a full path, or a name without a
  // separator, which is looked up on the search path as a program starting
  // it by name would. Returns false when the provider cannot tell.
  virtual bool InspectProgram(const char16_t* /*name*/, ProgramFile* /*file*/) {
    return false;
  }

  // The scheduled tasks in every folder of the Task Scheduler this user may
  // list whose exec action runs a program named `program_name` (its file
  // name, in any letter case, with environment variables expanded), and any
  // task named `task_name`, read without changing anything. Returns false
  // when the provider cannot tell.
  virtual bool GetScheduledTasks(const char16_t* /*program_name*/,
                                 const char16_t* /*task_name*/,
                                 TaskScheduleStatus* /*status*/) {
    return false;
  }

  // The power states the machine has, and when it last slept and woke.
  // Returns false when the provider cannot tell.
  virtual bool GetPowerStates(PowerStates* /*states*/) { return false; }
  // The system's own records of the period `query` names (systemd's
  // journal; Windows' event logs), read and left as they are. `access`
  // says whether they could be read; this default has none (kMissing).
  virtual SystemRecords ReadSystemRecords(const RecordQuery& /*query*/) {
    SystemRecords none;
    none.access = RecordAccess::kMissing;
    return none;
  }
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_SYSTEM_FACTS_H_
