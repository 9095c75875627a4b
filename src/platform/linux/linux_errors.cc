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

ImageAccess ImageAccessFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return ImageAccess::kHidden;
    case ENOENT:
    case ESRCH:
      return ImageAccess::kEnded;
    default:
      return ImageAccess::kUnknown;
  }
}

}  // namespace velmora::linux_errors
