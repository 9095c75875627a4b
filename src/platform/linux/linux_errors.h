// What the Linux system's errno values mean in the SystemFacts seam's words:
// the Windows error codes and the image access the companion reports.
#ifndef VELMORA_PLATFORM_LINUX_LINUX_ERRORS_H_
#define VELMORA_PLATFORM_LINUX_LINUX_ERRORS_H_

#include "platform/system_facts.h"

namespace velmora::linux_errors {

// The Windows error code GetLastError gives for a failed open with `error`
// (an errno value): ENOENT kErrorFileNotFound; ENOTDIR kErrorPathNotFound;
// EACCES, EPERM and EISDIR kErrorAccessDenied (what Windows says for a
// folder); kErrorUnknown for anything else.
DWORD WindowsErrorFromErrno(int error);

// What a failed readlink of /proc/PID/exe with `error` (an errno value) says
// about a process that is not a kernel thread: EACCES and EPERM mean it is
// hidden from this user (another user's process); ENOENT and ESRCH that it
// has ended; kUnknown for anything else.
ImageAccess ImageAccessFromErrno(int error);

}  // namespace velmora::linux_errors

#endif  // VELMORA_PLATFORM_LINUX_LINUX_ERRORS_H_
