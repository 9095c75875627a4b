// The journal's contract between Velmora's writers and its reader: the names
// of the fields of velmora's and velmora-idle's entries, the values those
// fields take, and the fields of systemd's own entries that velmora-check
// --history reads beside them. The writers (app/run_log, idle/gate_log) and
// the reader (velmora-check's history) take every name and value from here,
// so that a rename changes both sides at once; velmora(8) and the catalog
// list them for people, and a test holds the man page to this list.
//
// It sits in platform/, the ground every layer may include, beside the
// message ids it goes with: app/ writes runs, idle/ (which includes only
// platform/) writes verdicts, and the companion reads both. It is pure text,
// with no system behind it: each provider reads and writes the journal its
// own way.
//
// A value is part of a record users keep and filter on: never change one;
// add a new one, in velmora(8) too.
#ifndef VELMORA_PLATFORM_JOURNAL_SCHEMA_H_
#define VELMORA_PLATFORM_JOURNAL_SCHEMA_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::journal_schema {

// --- The journal's own fields, as every entry carries them ---
inline constexpr char kMessageId[] = "MESSAGE_ID";
inline constexpr char kMessage[] = "MESSAGE";
inline constexpr char kPriority[] = "PRIORITY";
inline constexpr char kSyslogFacility[] = "SYSLOG_FACILITY";
inline constexpr char kSyslogIdentifier[] = "SYSLOG_IDENTIFIER";

// What velmora's and velmora-idle's entries say in them: LOG_INFO, as the
// syslog line had, LOG_DAEMON for velmora's, and each program's name.
inline constexpr char kInfoPriority[] = "6";    // LOG_INFO
inline constexpr char kDaemonFacility[] = "3";  // LOG_DAEMON
inline constexpr char kRunIdentifier[] = "velmora";
inline constexpr char kGateIdentifier[] = "velmora-idle";

// --- velmora's entry: one run (message_ids::kRun) ---
inline constexpr char kOutcome[] = "VELMORA_OUTCOME";  // a RunOutcome
inline constexpr char kConfig[] = "VELMORA_CONFIG";    // the file read
// How many filters the decision was made with, and how many programs.
inline constexpr char kFilters[] = "VELMORA_FILTERS";
inline constexpr char kPrograms[] = "VELMORA_PROGRAMS";
// With kKeptAwake: the running program, the filter as stored, and the
// number and text of its line.
inline constexpr char kProgram[] = "VELMORA_PROGRAM";
inline constexpr char kFilter[] = "VELMORA_FILTER";
inline constexpr char kLine[] = "VELMORA_LINE";
inline constexpr char kLineText[] = "VELMORA_LINE_TEXT";
// With a request: a RequestKind, and the system's words when not accepted.
inline constexpr char kRequest[] = "VELMORA_REQUEST";
inline constexpr char kAnswer[] = "VELMORA_ANSWER";

// --- velmora-idle's entry: one verdict (message_ids::kGate) ---
inline constexpr char kGate[] = "VELMORA_GATE";  // a GateVerdict
// The idle time asked for and the one seen, in microseconds.
inline constexpr char kIdleWanted[] = "VELMORA_IDLE_WANTED";
inline constexpr char kIdleSeen[] = "VELMORA_IDLE_SEEN";
// What kept the machine in use, "; " between the reasons.
inline constexpr char kInUse[] = "VELMORA_IN_USE";

// --- systemd's entries that velmora-check --history reads ---
// systemd-sleep's: the sleep state ("suspend", "hibernate", ...).
inline constexpr char kSleepState[] = "SLEEP";
// The service manager's: the unit a job was started for.
inline constexpr char kUnit[] = "UNIT";

// --- The values ---

// What one run came to (kOutcome). kUnknown is never written: it is what a
// reader makes of a value it does not know (one a later release added).
enum class RunOutcome {
  kUnknown,
  kKeptAwake,         // "kept-awake": a listed program was running
  kAccepted,          // "accepted": logind took the request
  kRefused,           // "refused": logind said no
  kFailed,            // "failed": the request reached no one
  kUnreadableConfig,  // "unreadable-config": the file could not be read
  kNoRequest,         // "no-request": the run stopped before asking
};

// The idle gate's verdict (kGate). kUnknown is written too ("unknown":
// logind could not be asked), and is also what a reader makes of a value it
// does not know: both mean the gate could not tell.
enum class GateVerdict {
  kUnknown,
  kIdle,    // "idle": the run goes on
  kBusy,    // "busy": a session in use or an idle lock
  kNotYet,  // "not-yet": idle, but not long enough
};

// What a run asked for (kRequest).
enum class RequestKind {
  kUnknown,
  kSleep,      // "sleep"
  kHibernate,  // "hibernate"
};

// Every value each field takes, in the order velmora(8) lists them: the
// reader tells these apart, a test writes and reads back each one.
inline constexpr RunOutcome kRunOutcomes[] = {
    RunOutcome::kKeptAwake,        RunOutcome::kAccepted,
    RunOutcome::kRefused,          RunOutcome::kFailed,
    RunOutcome::kUnreadableConfig, RunOutcome::kNoRequest};
inline constexpr GateVerdict kGateVerdicts[] = {
    GateVerdict::kIdle, GateVerdict::kBusy, GateVerdict::kNotYet,
    GateVerdict::kUnknown};
inline constexpr RequestKind kRequestKinds[] = {RequestKind::kSleep,
                                                RequestKind::kHibernate};

// Each value as written ("kept-awake", "not-yet", "hibernate"); "unknown"
// for kUnknown and for a number that names no value.
const char* Text(RunOutcome outcome);
const char* Text(GateVerdict verdict);
const char* Text(RequestKind kind);

// Each value from its text, exactly as written; kUnknown for any other
// text, an empty one (a missing field) included.
RunOutcome ParseRunOutcome(std::string_view text);
GateVerdict ParseGateVerdict(std::string_view text);
RequestKind ParseRequestKind(std::string_view text);

// "NAME=value", the form in which an entry's fields are sent.
std::string Field(const char* name, std::string_view value);
std::string Field(const char* name, std::uint64_t value);

}  // namespace velmora::journal_schema

#endif  // VELMORA_PLATFORM_JOURNAL_SCHEMA_H_
