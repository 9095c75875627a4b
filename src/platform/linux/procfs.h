// Reading the kernel's process table under /proc, as Velmora's run does.
// (What the companion learns besides of one process is
// facts/process_details.h.)
#ifndef VELMORA_PLATFORM_LINUX_PROCFS_H_
#define VELMORA_PLATFORM_LINUX_PROCFS_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmora::procfs {

// The target of the symbolic link `name` relative to `dir_fd` (AT_FDCWD for
// the current folder). Returns false when it cannot be read or is empty.
bool ReadLink(int dir_fd, const char* name, std::string* target);

// The identifiers of every process /proc lists now, in listing order.
// Returns false, leaving `ids` unspecified, when /proc cannot be read.
bool ListProcessIds(int proc_fd, std::vector<DWORD>* ids);

// Whether /proc lists process `id` now (it may end at any moment after).
bool ProcessExists(DWORD id);

// The image path of process `id`: the link text of /proc/ID/exe, less the
// kernel's " (deleted)" marker unless that is really part of the file's name.
// One readlink for nearly every process. Returns false for kernel threads (no
// image), for processes whose image this user may not see, and for a process
// that has ended (or whose identifier a new process took meanwhile: then
// that one's image is read, as it would be through a descriptor of /proc/ID
// opened after the reuse).
bool ReadImagePath(DWORD id, std::string* path);

}  // namespace velmora::procfs

#endif  // VELMORA_PLATFORM_LINUX_PROCFS_H_
