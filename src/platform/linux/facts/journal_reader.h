// The entries of systemd's journal that velmora-check --history reads,
// through sd-journal from libsystemd loaded on demand (never journalctl).
#ifndef VELMORA_PLATFORM_LINUX_FACTS_JOURNAL_READER_H_
#define VELMORA_PLATFORM_LINUX_FACTS_JOURNAL_READER_H_

#include <string>
#include <vector>

#include "platform/system_records.h"

namespace velmora::journal {

// The matches that select those entries, as sd_journal_add_match takes
// them: each inner list is one group whose matches must all hold, and an
// entry is read when any group holds. Velmora's run and gate entries,
// systemd-sleep's entering and leaving a sleep state, and the service
// manager's own entries (_PID=1) starting `unit`.
std::vector<std::vector<std::string>> JournalMatches(const std::string& unit);

// Reads the local journal's entries selected by JournalMatches(query.unit)
// from query.since to query.until, every field of each. access is kRead
// with the entries; kDenied when the system journal exists but this user
// may not read it; kMissing when there is no journal or no libsystemd;
// kFailed, with the system's words in `problem`, when opening or reading
// failed. oldest_usec is the journal's oldest entry.
SystemRecords ReadJournal(const RecordQuery& query);

}  // namespace velmora::journal

#endif  // VELMORA_PLATFORM_LINUX_FACTS_JOURNAL_READER_H_
