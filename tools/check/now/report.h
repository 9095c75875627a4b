// The facts velmora-check reports, as plain values: what Velmora's own
// functions did with the configuration and the running programs, and what
// the platform says beside them. Gathering them is gather_report's work;
// the renderers only read them.
#ifndef VELMORA_TOOLS_CHECK_NOW_REPORT_H_
#define VELMORA_TOOLS_CHECK_NOW_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config_observer.h"
#include "idle/idle_decision.h"
#include "platform/platform.h"
#include "platform/regex_engine.h"
#include "platform/system_facts.h"
#include "platform/types.h"
#include "scan/scan_observer.h"

namespace velmora::check {

// Why the configuration gave no text, in the order the reading can fail.
enum class ConfigProblem {
  kNone,          // read and decoded
  kNoPath,        // the path came out empty
  kMissing,       // no such file (or folder on the way)
  kDirectory,     // the name is a folder
  kHeldOpen,      // another process holds it open (sharing violation)
  kAccessDenied,  // no permission
  kOpenFailed,    // any other reason the open failed; see `error`
  kTooSmall,      // fewer than 4 bytes
  kTooLarge,      // 16 MiB or more, or the size could not be obtained
  kReadFailed,    // the read itself failed
  kDecodedEmpty,  // the text decoded to nothing (starts with a zero)
};

struct ConfigFacts {
  WideString path;
  bool given = false;  // named by --config
  // Velmora's own reading: a missing file means no filters, an unreadable
  // one means no request at all.
  ConfigFileState state = ConfigFileState::kRead;
  ConfigProblem problem = ConfigProblem::kNone;
  DWORD error = kErrorUnknown;  // the platform's code when the open failed
  std::optional<DWORD> size;    // when the file was opened
  std::optional<ConfigEncoding> encoding;
  std::size_t text_units = 0;  // length of the decoded text
  std::size_t lines = 0;       // number of lines in the decoded text
  bool has_filters_section = false;
};

// One filter line, in file order.
struct FilterFact {
  std::size_t line = 0;  // 1-based
  WideString text;       // the line as the parser took it
  bool regex = false;    // "regexp:" line; otherwise a wildcard
  WideString pattern;    // the stored regular expression
  // The line that stored the same pattern first, when this one added nothing.
  std::optional<std::size_t> same_as_line;
  bool compiles = true;
  std::string compile_error;  // PCRE2's message
  std::size_t compile_error_offset = 0;
  bool matches_empty = false;    // found in every path: vetoes every run
  bool matches_velmora = false;  // found in Velmora's own path
};

// Something in the file that does not do what it seems to.
enum class NoteKind {
  kSpacedFiltersHeader,  // "[ filters ]": another section
  kMisspeltHeader,       // "[Filter]", "[filter s]": another section
  kHiddenHeader,         // a header behind a stray U+FEFF: not a header
  kStrayByteOrderMark,   // a filter line that starts with U+FEFF
  kTrailingBlanks,       // last line without a break keeps its blanks
  kSecondFiltersHeader,  // a second "[filters]" ends the section
  kSectionEnd,           // another header ends the section
  kNoFiltersSection,     // the text has no "[filters]" header
  // The file has no byte-order mark, so it is read in the ANSI code page,
  // but its bytes are UTF-8 with non-ASCII text: `text` is a line as read,
  // `subject` the same line as its writer meant it.
  kUtf8WithoutSignature,
  kLinesOutsideSection,  // lines that are ignored, outside the section
  kEmptyRegex,           // "regexp:" with nothing behind it
  // Filters that are read, but will not match as their writer expects:
  kKeyValue,             // "path=/usr/bin/vlc": a filter, taken whole
  kOtherSystemPath,      // a path written for the other operating system
  kInlineComment,        // '#' or ';' after blanks: part of the filter
  kQuoted,               // in quotes, which become part of the filter
  kLeadingTilde,         // '~' is not the home folder here
  kEnvironmentVariable,  // "%ProgramFiles%": nothing expands it
  kScript,         // a script's path; the running image is its interpreter
  kLinkedProgram,  // an existing link: the running image is its target
  kStarRun,        // a run of stars: one star does the same, faster
  kEngineLimit,    // the engine gave up on a path: counts as no match
  // Filters that match more than their writer may mean:
  kInterpreter,   // an interpreter's path: every script it runs vetoes
  kManyPrograms,  // more than a few of the programs running now
};

// How the system running velmora-check writes paths.
enum class PathStyle { kPosix, kWindows };

struct Note {
  NoteKind kind = NoteKind::kNoFiltersSection;
  std::size_t line = 0;                 // where it is (0: the file as a whole)
  WideString text;                      // that line
  std::size_t count = 0;                // lines concerned (not read / ignored)
  PathStyle style = PathStyle::kPosix;  // for the suggestion
  // kEngineLimit: the text the engine gave up on, and which limit stopped
  // it. kScript, kLinkedProgram: what running programs from the file named
  // show as (empty: cannot tell). kInterpreter: the interpreter's path.
  // kManyPrograms: one of the paths matched (and `count` how many).
  WideString subject;
  SearchOutcome outcome = SearchOutcome::kNoMatch;
  // kScript, for a script found on disk: its "#!" line, without "#!".
  WideString detail;
};

struct ProcessFact {
  DWORD id = 0;
  ProcessOutcome outcome = ProcessOutcome::kAdded;
  WideString path;
  // Asked of the platform for processes whose path was not read and for
  // those behind a veto; unset when it cannot tell.
  std::optional<ProcessDetails> details;
};

// Whether Velmora took a path from a process with this outcome.
bool PathWasRead(ProcessOutcome outcome);

// Why a process's path was not read, as velmora-check counts it.
enum class UnreadKind {
  kKernelThread,  // no program file: not a program at all
  kHidden,        // another user's, hidden from this user only
  kEnded,         // ended while the list was read
  kOther,         // refused or failed for a reason the system does not say
};
UnreadKind UnreadKindOf(const ProcessFact& process);

struct ScanFacts {
  bool from_paths = false;     // --path given: no process was looked at
  bool snapshot_taken = true;  // false: the process list could not be read
  std::vector<ProcessFact> processes;  // in the order listed
  std::size_t listed = 0;              // processes in the list
  std::size_t read = 0;                // whose path was read
  std::size_t unreadable = 0;          // could not be opened or queried
  // The unreadable ones by why (they add up to `unreadable`).
  std::size_t kernel_threads = 0;
  std::size_t hidden = 0;
  std::size_t ended = 0;
  std::size_t other_unreadable = 0;
  Privilege privilege = Privilege::kUnknown;  // this run's
  // The room Velmora gives a process's path, in units with the NUL: a path
  // that needs more is not seen (ImagePathCapacity).
  DWORD path_capacity = kMaxPath;
  // Whether Velmora, set up as usual, sees every process (the Linux service,
  // whose one capability lets it read every executable) or runs as the user
  // (the usual Windows task).
  bool service_privileged = false;
  // velmora-check's own path, left out because Velmora does not see it.
  std::optional<WideString> left_out;
  // Velmora's own path, put in because Velmora sees itself running.
  bool velmora_added = false;
  ProcessPathSet paths;  // what the decision was made on
};

struct Match {
  WideString path;
  WideString pattern;
  std::size_t line = 0;  // the first line that stored `pattern`
};

// What a running program started from a file shows as. The system names
// the file it runs: a link's target, every link on the way followed, and
// for a script its interpreter.
enum class ProgramKind {
  kUnknown,  // the platform cannot tell, or there is no such file
  kSelf,     // a program file that runs as itself, under the name given
  kLink,     // a link, or a path through one: it runs as its target
  kScript,   // a script: it runs as its interpreter
};

struct ProgramView {
  ProgramKind kind = ProgramKind::kUnknown;
  WideString real_path;    // the file, every link followed
  WideString line;         // kScript: the "#!" line, without "#!"
  WideString interpreter;  // kScript: as the line names it
  WideString command;      // kScript run by env: the command env starts
  // What a running program from the file shows as; empty: cannot tell.
  WideString runs_as;
  bool runs_as_interpreter = false;  // runs_as is an interpreter's path
};

// What a path given with --path meets: every filter line that matches it.
// When it names an existing link or script, also what running programs from
// it show as, and the filter lines that this path meets.
struct PathAnswer {
  WideString path;
  std::vector<Match> matches;  // in Velmora's order; empty: none matches
  ProgramView program;
  std::vector<Match> runs_as_matches;
};

// What the system would do with Velmora's request, from the platform.
struct PowerFacts {
  bool known = false;  // false: the platform cannot tell
  PowerStatus status;
};

struct Decision {
  WideString arguments;  // Velmora's argument text, as it reads it
  bool hibernate = false;
  std::optional<Match> veto;                // the first pair in Velmora's order
  std::vector<ProcessFact> veto_processes;  // running the veto's path
  std::vector<Match> matches;               // every pair, with --all
  std::size_t filter_count = 0;
  bool may_suspend() const { return !veto.has_value(); }
};

// --- The schedule and the idle gate (Linux) ---

// The idle time the service hands the gate: VELMORA_IDLE_TIME in its
// environment, or the gate's default when that is not set.
struct IdleTimeFacts {
  bool set = false;  // the variable is in the service's environment
  std::string text;  // its value
  std::optional<std::uint64_t> usec;  // as the gate reads it; unset: invalid
};

struct ScheduleFacts {
  bool known = false;  // false: the platform cannot tell (no section)
  std::string timer_unit;
  std::string service_unit;
  ScheduleStatus status;
  IdleTimeFacts idle_time;
  // logind's idle status, asked once the timer and the service are found.
  bool gate_known = false;
  IdleStatus idle;
  // When the machine last woke, asked once logind answered.
  WakeStatus wake;
  idle::Decision gate;  // the gate's verdict now, by velmora-idle's rule
};

// What will happen with Velmora's decision, as far as the schedule and the
// idle gate tell.
enum class Forecast {
  kUnknown,          // the schedule cannot be told: the decision stands alone
  kNoTimer,          // the timer is not installed
  kNoService,        // the service the timer starts is not installed
  kTimerNotEnabled,  // the timer is neither enabled nor running
  kTimerStopped,     // enabled, but not running until started or a reboot
  kBadIdleTime,      // the service fails every run: its idle time is invalid
  kGateCannotAsk,    // the gate cannot ask logind and skips every run
  kWhenIdle,         // the gate waits: the machine is in use, or not idle
                     // long enough yet
  kNextRun,          // idle long enough: the timer's next run goes ahead
  // Windows' Task Scheduler:
  kNoTask,           // no task runs this Velmora.exe
  kNoTaskSeen,       // none this user can read; an elevated prompt sees more
  kTaskDisabled,     // the task is disabled
  kNoTrigger,        // the task has no enabled trigger
  kWhenWindowsIdle,  // the next time Windows finds the computer idle
  kTaskTriggers,     // when one of its other triggers fires
};

// --- The scheduled task (Windows) ---

struct TaskFacts {
  bool known = false;  // false: the platform cannot tell (no task section)
  WideString name;     // the name the shipped task definitions use
  TaskScheduleStatus status;
  // The task that runs this Velmora.exe, in `status.tasks`; unset: none.
  std::optional<std::size_t> runs_this;
  // Its command could not be read: it is taken for Velmora's by its name.
  bool by_name = false;
  // Its arguments ask for hibernation, by Velmora's own rule (false when
  // they could not be read).
  bool hibernate = false;
  // Tasks may be missing: this run is not elevated (`privilege`), or a
  // folder could not be listed.
  bool limited_view = false;
  Privilege privilege = Privilege::kUnknown;
};

// What the machine's power states make of a request (Windows).
struct PowerStateFacts {
  bool known = false;  // false: the platform cannot tell
  PowerStates states;
};

// How a lock bears on the request as the service makes it: logind lets the
// requesting user's own locks pass, delay locks never refuse, only locks
// whose "what" names sleep hold off sleep and hibernation, and an idle lock
// stops the idle gate instead.
enum class LockEffect {
  kNone,              // neither about sleep nor about idleness
  kRefuses,           // a block sleep lock of another user: logind refuses
  kRefusesUnlessOwn,  // the same, unless it is the service's user's, which
                      // cannot be told here
  kOwnLockPasses,     // the service's own user's lock: logind lets it pass
  kDelays,            // a delay lock: sleep waits a moment, never refused
  kStopsGate,         // an idle block lock: the gate skips every run
};

// The report's verdict, and the exit code that says it (shared/exit_codes.h).
struct Verdict {
  Forecast forecast = Forecast::kUnknown;
  // Processes this run could not read and Velmora, run as usual, may see.
  std::size_t hidden = 0;
  // No veto was found, but one of those may hold a listed program.
  bool hidden_could_change = false;
  // The request Velmora will make: the task's, when a task runs it.
  bool hibernate = false;
  // No veto, but this machine cannot do what Velmora will ask.
  bool cannot_suspend = false;
  int exit_code = 0;
};

struct CheckReport {
  ConfigFacts config;
  std::vector<FilterFact> filters;
  std::vector<Note> notes;
  WideString velmora_path;
  ScanFacts scan;
  Decision decision;
  std::vector<PathAnswer> path_answers;  // with --path, in the order given
  PowerFacts system;
  ScheduleFacts schedule;
  TaskFacts task;
  PowerStateFacts power;
  Verdict verdict;
  PathStyle style = PathStyle::kWindows;
  bool all = false;
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_REPORT_H_
