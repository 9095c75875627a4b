#include "platform/linux/linux_errors.h"

#include <cerrno>

namespace velmora::linux_errors {

DWORD WindowsErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    default:
      return kErrorUnknown;
  }
}

}  // namespace velmora::linux_errors
