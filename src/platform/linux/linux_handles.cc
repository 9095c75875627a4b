#include "platform/linux/linux_handles.h"

namespace velmora::linux_handles {

Handle HandleFromFd(int fd) { return static_cast<Handle>(fd) + 1; }

int FdFromHandle(Handle handle) {
  if (handle == kNullHandle || handle - 1 > static_cast<Handle>(INT_MAX)) {
    return -1;  // kInvalidHandleValue - 1 lies above INT_MAX as well
  }
  return static_cast<int>(handle - 1);
}

bool IsProcessHandle(Handle handle) {
  return handle >= kFirstProcessHandle && handle != kInvalidHandleValue;
}

Handle NextProcessHandle(Handle handle) {
  const Handle next = handle + 1;
  return IsProcessHandle(next) ? next : kFirstProcessHandle;
}

Handle ProcessHandleTable::Open(DWORD process_id) {
  while (open_.contains(next_)) next_ = NextProcessHandle(next_);
  const Handle handle = next_;
  next_ = NextProcessHandle(handle);
  open_.emplace(handle, process_id);
  return handle;
}

std::optional<DWORD> ProcessHandleTable::Find(Handle handle) const {
  const auto it = open_.find(handle);
  if (it == open_.end()) return std::nullopt;
  return it->second;
}

bool ProcessHandleTable::Close(Handle handle) {
  return open_.erase(handle) == 1;
}

}  // namespace velmora::linux_handles
