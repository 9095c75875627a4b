// The entries of the Windows event logs that velmora-check --history
// reads, through the event log API of wevtapi.dll, loaded by full path when
// asked. Part of the companion's diagnostics: Velmora.exe never links it.
#ifndef VELMORA_PLATFORM_WIN32_FACTS_EVENT_LOG_READER_H_
#define VELMORA_PLATFORM_WIN32_FACTS_EVENT_LOG_READER_H_

#include "platform/system_records.h"

namespace velmora::win32 {

// Reads, from query.since to query.until, the System log's Kernel-Power
// events 42, 107 and 187 and Power-Troubleshooter event 1, and the Task
// Scheduler's operational event 100, each as fields "Provider", "EventID"
// and its data (ApiCallerName, TargetState, WakeSourceText, TaskName). access
// is kRead with the entries; kDenied when this user may not read a log;
// kMissing when wevtapi.dll, the event log service or the System log is
// missing, or the System log holds no event at all (as under Wine); kFailed,
// with the system's error in `problem`, otherwise. oldest_usec is the System
// log's oldest event.
SystemRecords ReadEventLogs(const RecordQuery& query);

}  // namespace velmora::win32

#endif  // VELMORA_PLATFORM_WIN32_FACTS_EVENT_LOG_READER_H_
