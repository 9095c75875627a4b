// What the system itself recorded over a period, as a provider reads it
// for velmora-check --history: the entries of systemd's journal on Linux,
// of the event logs on Windows. The provider only reads; what an entry
// means is decided above it.
#ifndef VELMORA_PLATFORM_SYSTEM_RECORDS_H_
#define VELMORA_PLATFORM_SYSTEM_RECORDS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora {

// One entry: when (microseconds since 1970, UTC), in which boot (the
// journal's _BOOT_ID; empty where the system does not say) and its fields
// by name. A field given more than once holds its values one per line.
struct RecordEntry {
  std::uint64_t usec = 0;
  std::string boot;
  std::map<std::string, std::string> fields;
};

// The period asked for, in microseconds since 1970 (UTC), both ends in.
struct RecordQuery {
  std::uint64_t since = 0;
  std::uint64_t until = 0;
  // The service unit whose starts count (Linux); the scheduled task's name
  // (Windows).
  std::string unit;
};

enum class RecordAccess {
  kRead,     // the records were read (some entries may be hidden: `partial`)
  kDenied,   // this user may not read them
  kMissing,  // there are none to read (no journal, no such log)
  kFailed,   // reading failed: `problem` says how
};

struct SystemRecords {
  RecordAccess access = RecordAccess::kRead;
  // Only this user's own entries could be read, not the system's.
  bool partial = false;
  std::string problem;  // the system's words, when not kRead
  // The oldest entry the records still keep (0: unknown), so that a period
  // reaching back further can be said to be cut off.
  std::uint64_t oldest_usec = 0;
  std::vector<RecordEntry> entries;  // in time order
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_SYSTEM_RECORDS_H_
