// The events of velmora-check --history in systemd's journal: Velmora's
// own entries (velmora(8) lists their fields), systemd-sleep's and the
// service manager's. Reading them is the Linux provider's; this only says
// what each means.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_JOURNAL_H_
#define VELMORA_TOOLS_CHECK_HISTORY_JOURNAL_H_

#include <string>
#include <vector>

#include "platform/system_records.h"
#include "tools/check/history/model.h"

namespace velmora::check {

// The events among `entries`; entries of no known kind are left out. A
// start of `unit` (velmora.service) is a service start.
std::vector<HistoryEvent> JournalEvents(const std::vector<RecordEntry>& entries,
                                        const std::string& unit);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_JOURNAL_H_
