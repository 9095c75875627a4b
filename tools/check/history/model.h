// What velmora-check --history tells: the events read from the system's
// records, and the timeline and summary made of them.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_MODEL_H_
#define VELMORA_TOOLS_CHECK_HISTORY_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_records.h"

namespace velmora::check {

enum class EventKind {
  kServiceStart,  // the service (Linux) or the task (Windows) started
  kGate,          // velmora-idle's verdict
  kRun,           // velmora's own entry: what the run did
  kRequest,       // a request for sleep recorded by the system (Windows)
  kSleep,         // the machine went to sleep or into hibernation
  kWake,          // and came back
};

// One event: only the members of its kind are set.
struct HistoryEvent {
  std::uint64_t usec = 0;
  std::string boot;
  EventKind kind = EventKind::kRun;
  // kGate: "idle", "busy", "not-yet", "unknown"; what kept the machine in
  // use; the idle time seen and wanted.
  std::string gate;
  std::string in_use;
  std::optional<std::uint64_t> idle_usec;
  std::optional<std::uint64_t> wanted_usec;
  // kRun: "kept-awake", "accepted", "refused", "failed",
  // "unreadable-config", "no-request".
  std::string outcome;
  std::string program;  // the listed program that kept it awake
  std::string filter;
  std::optional<std::size_t> line;  // its line in `config`
  std::string line_text;
  std::string config;
  // kRun and kRequest: hibernation rather than sleep.
  bool hibernate = false;
  std::string answer;  // the system's words about a refused request
  // kRequest: who asked (the program the system names).
  std::string caller;
  // kSleep, kWake: "suspend", "hibernate", ...; what woke the machine.
  std::string state;
  std::string wake_source;
  std::string message;  // the entry's own text
};

// A reason and how many times it was given.
struct ReasonCount {
  std::string reason;
  std::size_t count = 0;
};

struct VetoCount {
  std::string program;
  std::string config;
  std::optional<std::size_t> line;
  std::string line_text;  // or the filter, when the line was not found
  std::size_t count = 0;
};

struct Request {
  std::uint64_t usec = 0;
  std::string by;  // "velmora", or the program the system names
  bool hibernate = false;
  std::string result;  // "accepted", "refused", "failed"; "" not recorded
  std::string answer;
};

struct Sleep {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;  // no wake recorded: none
  std::string state;
  std::string wake_source;  // "" where not recorded
};

// The longest time the machine was idle enough for the gate, awake, and
// did not sleep: from the first run the gate let through to what ended
// the stretch, and what the runs in it said.
struct AwakeStretch {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t runs = 0;
  std::vector<ReasonCount> why;  // most frequent first
};

enum class GapKind {
  kOlderThanRecords,  // the period starts before the oldest entry kept
  kNewBoot,           // entries from another boot: the machine restarted
  kNoWake,            // a sleep whose wake is not recorded
  kNoSleep,           // a wake whose sleep is not recorded
};

struct HistoryNote {
  GapKind kind = GapKind::kNewBoot;
  std::uint64_t at = 0;
  std::uint64_t before = 0;  // kNewBoot: the previous boot's last entry
};

struct History {
  std::uint64_t since = 0;
  std::uint64_t until = 0;
  bool windows = false;   // the reasons of runs are not recorded there
  SystemRecords records;  // read as they were, without the entries
  std::vector<HistoryEvent> timeline;
  std::size_t service_starts = 0;
  std::size_t gate_passes = 0;
  std::size_t gate_skips = 0;
  std::vector<ReasonCount> skips;  // most frequent first
  std::vector<VetoCount> vetoes;   // most frequent first
  std::vector<Request> requests;
  std::vector<Sleep> sleeps;
  std::optional<AwakeStretch> longest_awake;
  std::vector<HistoryNote> notes;
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_MODEL_H_
