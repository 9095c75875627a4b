// What the Linux system's errno values mean in the Platform seam's words:
// the Windows error codes GetLastError gives. (What they mean to the
// companion's process details is facts/process_details.h.)
#ifndef VELMORA_PLATFORM_LINUX_LINUX_ERRORS_H_
#define VELMORA_PLATFORM_LINUX_LINUX_ERRORS_H_

#include "platform/platform.h"

namespace velmora::linux_errors {

// The Windows error code GetLastError gives for a failed open with `error`
// (an errno value): ENOENT kErrorFileNotFound; ENOTDIR kErrorPathNotFound;
// EACCES, EPERM and EISDIR kErrorAccessDenied (what Windows says for a
// folder); kErrorUnknown for anything else.
DWORD WindowsErrorFromErrno(int error);

}  // namespace velmora::linux_errors

#endif  // VELMORA_PLATFORM_LINUX_LINUX_ERRORS_H_
