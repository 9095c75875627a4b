// The events of velmora-check --history in the Windows event logs: the
// System log's Kernel-Power and Power-Troubleshooter entries and the Task
// Scheduler's operational log. Reading them is win32_diagnostics'; this
// only says what each means. Velmora.exe writes nothing of its own, so
// why a run made no request is not among them.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_EVENT_LOG_H_
#define VELMORA_TOOLS_CHECK_HISTORY_EVENT_LOG_H_

#include <string>
#include <vector>

#include "platform/system_records.h"
#include "tools/check/history/model.h"

namespace velmora::check {

// The fields the provider gives each event: "Provider" (its name),
// "EventID", and the event's named data (ApiCallerName, TargetState,
// WakeSourceText, TaskName...).
//
// Kernel-Power 42 is a sleep (TargetState 5: hibernation), 187 a request
// and who made it (ApiCallerName; Velmora.exe is named "velmora"), 107
// and Power-Troubleshooter 1 a wake (one wake may be recorded by both: the
// one naming a wake source is kept); Task Scheduler 100 is a run of `task`
// ("\Velmora", compared without regard to case).
std::vector<HistoryEvent> EventLogEvents(
    const std::vector<RecordEntry>& entries, const std::string& task);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_EVENT_LOG_H_
