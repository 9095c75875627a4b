// What this user can learn about a process from its /proc folder, for the
// companion's report on the processes it cannot see.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_PROCESS_DETAILS_H_
#define VELMORA_PLATFORM_LINUX_FACTS_PROCESS_DETAILS_H_

#include "platform/system_facts.h"

namespace velmora::procfs {

// What this user can learn about the process whose /proc folder is
// `process_fd`: its short name (comm), its owner (the user name, or the
// number when it has none), and whether its image path is readable and, if
// not, why (see fact_formats::StatIsKernelThread and ImageAccessFromErrno).
ProcessDetails DescribeProcess(int process_fd);

// What a failed readlink of /proc/PID/exe with `error` (an errno value) says
// about a process that is not a kernel thread: EACCES and EPERM mean it is
// hidden from this user (another user's process); ENOENT and ESRCH that it
// has ended; kUnknown for anything else.
ImageAccess ImageAccessFromErrno(int error);

}  // namespace velmora::procfs

#endif  // VELMORA_PLATFORM_LINUX_FACTS_PROCESS_DETAILS_H_
