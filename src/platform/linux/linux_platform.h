// The Linux provider of the Platform services, for velmora, velmora-check
// and the tests. (The SystemFacts of the companions are facts/linux_facts.h,
// a library velmora does not link.)
//
// Each Windows service is mapped onto its nearest Linux equivalent:
//
//   module path        readlink("/proc/self/exe"), decoded from UTF-8
//   path functions     the shlwapi rules on '/' separators, 260-unit bound
//   files              open(2) read-only of an existing regular file; fstat;
//                      read(2) until the requested size or end of file
//   text               code pages 65001 and 0 are both UTF-8
//   command line       built from argv: the program name in double quotes,
//                      then the arguments joined by single spaces
//   processes          the numeric entries of /proc; a process handle is
//                      the identifier alone (no descriptor), and the query
//                      reads /proc/PID/exe by path, offered PATH_MAX units
//                      (every path the kernel gives) instead of 260;
//                      releasing access drops CAP_SYS_PTRACE (capabilities.h)
//   last error         the errno of the last CreateFileW that failed
//   file attributes    stat(2) of an absolute path
//   power              logind's SuspendWithFlags/HibernateWithFlags over the
//                      system bus (sd-bus), Suspend/Hibernate as a fallback
//
// The formats (the command line, /proc entry names, the link text of
// /proc/PID/exe, paths) are parsed and built by the pure functions of
// linux_formats.h; linux_handles.h numbers the handles, linux_errors.h says
// what errno values mean to the seam, procfs.h reads the kernel's process
// table and logind_client.h sends logind the request. The backend behind
// NewLinuxPlatform only fetches bytes and hands them to these.
#ifndef VELMORA_PLATFORM_LINUX_LINUX_PLATFORM_H_
#define VELMORA_PLATFORM_LINUX_LINUX_PLATFORM_H_

#include <memory>
#include <optional>

#include "platform/linux/linux_formats.h"
#include "platform/linux/logind_client.h"
#include "platform/platform.h"

namespace velmora {

// The Linux services, plus what logind said to the power request, which the
// Linux entry point writes to the system log.
class LinuxPlatform : public Platform {
 public:
  // logind's answer to the last SetSuspendState; nothing before the first.
  virtual std::optional<logind::RequestOutcome> last_request() const = 0;
};

// The real provider. `argc` and `argv` are main's; the command line is built
// from them once, here. Never null.
std::unique_ptr<LinuxPlatform> NewLinuxPlatform(int argc, char** argv);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_LINUX_LINUX_PLATFORM_H_
