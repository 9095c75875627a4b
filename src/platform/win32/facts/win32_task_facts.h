// velmora-check's Windows facts of the Task Scheduler: the tasks that run
// Velmora. Internal to the Win32 facts; Velmora.exe never links them.
#ifndef VELMORA_PLATFORM_WIN32_FACTS_WIN32_TASK_FACTS_H_
#define VELMORA_PLATFORM_WIN32_FACTS_WIN32_TASK_FACTS_H_

#include "platform/system_facts.h"

namespace velmora::win32 {

// Reads, through the Task Scheduler's COM interface and without changing
// anything, every task in the folders this user may list whose exec action
// runs a program named `program_name`, or that is named `task_name`. Fills
// `status`; `status->reached` is false, with the reason in
// `status->problem`, when the Task Scheduler could not be asked.
void ReadScheduledTasks(const char16_t* program_name, const char16_t* task_name,
                        TaskScheduleStatus* status);

}  // namespace velmora::win32

#endif  // VELMORA_PLATFORM_WIN32_FACTS_WIN32_TASK_FACTS_H_
