// The handles the Linux provider issues: descriptors, and process handles
// that hold no descriptor, kept in ranges of their own so that no value can
// stand for both.
#ifndef VELMORA_PLATFORM_LINUX_LINUX_HANDLES_H_
#define VELMORA_PLATFORM_LINUX_LINUX_HANDLES_H_

#include <climits>
#include <map>
#include <optional>

#include "platform/platform.h"

namespace velmora::linux_handles {

// A file descriptor as a Handle: fd + 1, so that descriptor 0 never becomes
// kNullHandle and no descriptor (an int, at most INT_MAX) can reach
// kInvalidHandleValue.
Handle HandleFromFd(int fd);
// The descriptor behind `handle`; -1 for kNullHandle, kInvalidHandleValue and
// any value no descriptor maps to.
int FdFromHandle(Handle handle);

// Process handles hold no descriptor (the image is read by path, which costs
// no more system calls than the listing itself); the provider numbers them
// from kFirstProcessHandle up. That range lies above every HandleFromFd value
// and below kInvalidHandleValue, so FdFromHandle refuses them and no
// descriptor handle is ever taken for one.
inline constexpr Handle kFirstProcessHandle = static_cast<Handle>(INT_MAX) + 2;
// True for the values of that range.
bool IsProcessHandle(Handle handle);
// The process handle value that follows `handle`, back to
// kFirstProcessHandle when the range is used up.
Handle NextProcessHandle(Handle handle);

// The process handles open now and the process each was opened for.
class ProcessHandleTable {
 public:
  // A handle for `process_id`. A value still open is never issued twice,
  // however many times the numbering has wrapped.
  Handle Open(DWORD process_id);
  // The process `handle` was opened for; nothing when it is not open.
  std::optional<DWORD> Find(Handle handle) const;
  // Forgets `handle`; false when it was not open.
  bool Close(Handle handle);

 private:
  std::map<Handle, DWORD> open_;
  Handle next_ = kFirstProcessHandle;
};

}  // namespace velmora::linux_handles

#endif  // VELMORA_PLATFORM_LINUX_LINUX_HANDLES_H_
