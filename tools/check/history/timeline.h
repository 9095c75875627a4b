// The timeline and summary of a period, made from the events the system
// recorded: a pure function, the same for Linux and Windows.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_TIMELINE_H_
#define VELMORA_TOOLS_CHECK_HISTORY_TIMELINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_records.h"
#include "tools/check/history/model.h"

namespace velmora::check {

// Builds the history of [since, until] from `events`, in any order (those
// outside the period are left out). `records` says how the records were
// read (its entries are not used). Counts the service's starts, the gate's
// passes and skips (by reason), velmora's vetoes (by program and line), the
// requests and their results, the sleeps with their wakes; finds the
// longest stretch the gate found the machine idle enough without it
// sleeping; and notes what the records lack: entries older than the
// oldest kept, a restart between boots, a sleep or a wake without the
// other.
History BuildHistory(std::vector<HistoryEvent> events, std::uint64_t since,
                     std::uint64_t until, const SystemRecords& records,
                     bool windows);

// The history of [since, until] from the records a provider read:
// the journal's entries (`windows` false; `unit` the service whose starts
// count) or the event logs' (`unit` the task's name), through
// JournalEvents or EventLogEvents, then BuildHistory.
History HistoryFromRecords(const SystemRecords& records, std::uint64_t since,
                           std::uint64_t until, bool windows,
                           const std::string& unit);

// The words for why a gate skipped a run ("session 3 of ann on seat0 (x11)
// is in use", "not idle for 20 min yet"), and for what a run that did not
// end in sleep ran into ("/usr/bin/rsync, line 4 of /etc/velmora/Velmora.ini:
// /usr/bin/rsync", "the request was refused: ..."). Empty for an event
// that is neither.
std::string SkipReason(const HistoryEvent& gate);
std::string AwakeReason(const HistoryEvent& run);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_TIMELINE_H_
