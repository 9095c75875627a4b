// What velmora-check and velmora-idle learn about the system beyond the
// services Velmora's own run uses (platform.h): why an open failed, who runs
// a process, whether this program is privileged, what the power service and
// the session manager say, what the service manager says of a timer, and
// what a program file runs as.
//
// SystemFacts is an interface of its own so that Velmora, which treats every
// failure alike and never asks any of this, is built without it: the Windows
// program includes platform.h alone. Each provider answers what its system
// can tell (the Linux provider through /proc, logind and systemd; the Win32
// companion diagnostics through the token, toolhelp and powrprof), and
// FakePlatform serves facts set by hand.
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

// GetLastError
inline constexpr DWORD kErrorUnknown = 0;  // the provider cannot tell
inline constexpr DWORD kErrorFileNotFound = 2;
inline constexpr DWORD kErrorPathNotFound = 3;
inline constexpr DWORD kErrorAccessDenied = 5;
inline constexpr DWORD kErrorSharingViolation = 32;
inline constexpr DWORD kErrorLockViolation = 33;
// GetFileAttributesW
inline constexpr DWORD kInvalidFileAttributes = 0xFFFFFFFF;
inline constexpr DWORD kFileAttributeDirectory = 0x10;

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
// IdleSinceHint): its aggregate over every session and idle inhibitor lock.
struct IdleHints {
  bool idle_hint = false;
  // Since when, in microseconds of CLOCK_REALTIME; 0 when no session has
  // reported a time.
  std::uint64_t idle_since_usec = 0;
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
  std::uint64_t idle_since_usec = 0;  // CLOCK_REALTIME; 0: no time
};

// What the session manager says about idleness now: the aggregate hints
// the idle gate decides on, and the sessions and locks behind them.
struct IdleStatus {
  // False when the session manager could not be asked; `problem` then says
  // why in a few plain words.
  bool reached = false;
  std::string problem;
  IdleHints hints;
  // CLOCK_REALTIME, in microseconds, when the hints were read.
  std::uint64_t now_usec = 0;
  // While the machine is in use (the hint is false), what keeps it so;
  // otherwise not asked.
  bool sessions_listed = false;
  std::vector<LoginSession> sessions;
  bool locks_listed = false;
  std::vector<InhibitorLock> locks;  // every lock; the idle ones matter here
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

// The facts, each read without asking the system to change anything. A
// provider that cannot tell one keeps its default.
class SystemFacts {
 public:
  SystemFacts() = default;
  SystemFacts(const SystemFacts&) = delete;
  SystemFacts& operator=(const SystemFacts&) = delete;
  virtual ~SystemFacts() = default;

  // The error code, in Windows numbering, of the last failed call on this
  // thread; meaningful right after a CreateFileW of the same provider's
  // Platform that failed. Providers map
  // their own errors onto kErrorFileNotFound, kErrorPathNotFound,
  // kErrorAccessDenied, kErrorSharingViolation or kErrorLockViolation where
  // they can, and pass any other Windows code through. kErrorUnknown when the
  // provider cannot tell.
  virtual DWORD GetLastError() { return kErrorUnknown; }

  // The attributes of the file or directory `file_name`: a set of flags of
  // which only kFileAttributeDirectory is relied on. kInvalidFileAttributes
  // when nothing exists there, it cannot be examined, or the provider cannot
  // tell.
  virtual DWORD GetFileAttributesW(const char16_t* /*file_name*/) {
    return kInvalidFileAttributes;
  }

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
