// What a process of velmora.service could do to other processes: run in a
// copy of the service's unit, it tries, against each process named on its
// command line, what CAP_SYS_PTRACE would allow, before velmora's drop of
// the capability ("before") or after the very same drop ("after").
//
//   capability-probe before|after PID...
//
// Prints one line for its own capability sets, then per PID:
//   PID exe=<ok|error> mem-write=<ok|error> vm-write=<ok|error>
//       attach=<ok|error>
// where exe reads /proc/PID/exe (what velmora's snapshot needs), mem-write
// opens /proc/PID/mem for writing (closed again at once, nothing written),
// vm-write is process_vm_writev of one byte to address 0 of the process (the
// kernel checks the right first; "ok" means it let the write through to the
// address, which then faults, so nothing is written) and attach is
// PTRACE_SEIZE (ended by the probe's exit). Exits 2 when the drop fails.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/linux/capabilities.h"

namespace {

std::string Result(bool ok) { return ok ? "ok" : std::strerror(errno); }

std::string Exe(const std::string& pid) {
  char target[PATH_MAX];
  return Result(
      ::readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target) > 0);
}

std::string MemWrite(const std::string& pid) {
  const int fd = ::open(("/proc/" + pid + "/mem").c_str(), O_WRONLY);
  const std::string result = Result(fd >= 0);
  if (fd >= 0) ::close(fd);
  return result;
}

std::string VmWrite(const std::string& pid) {
  const long id = std::strtol(pid.c_str(), nullptr, 10);
  char byte = 0;
  const iovec local = {&byte, 1};
  const iovec remote = {nullptr, 1};
  if (::process_vm_writev(id, &local, 1, &remote, 1, 0) < 0 &&
      errno == EFAULT) {
    return "ok";
  }
  return Result(false);
}

std::string Attach(const std::string& pid) {
  const long id = std::strtol(pid.c_str(), nullptr, 10);
  return Result(::ptrace(PTRACE_SEIZE, id, nullptr, nullptr) == 0);
}

// The capability lines of /proc/self/status, and no_new_privs, on one line.
std::string OwnSets() {
  std::ifstream status("/proc/self/status");
  std::string line, sets;
  while (std::getline(status, line)) {
    if (line.starts_with("Cap") || line.starts_with("NoNewPrivs")) {
      for (char& c : line) {
        if (c == '\t') c = ' ';
      }
      sets += (sets.empty() ? "" : ",") + line;
    }
  }
  return sets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string mode = argv[1];
  if (mode == "after" && !velmora::capabilities::DropProcessTracing()) {
    std::printf("drop failed: %s\n", std::strerror(errno));
    return 2;
  }
  std::printf("%s: %s\n", mode.c_str(), OwnSets().c_str());
  for (int i = 2; i < argc; ++i) {
    const std::string pid = argv[i];
    std::printf("%s exe=%s mem-write=%s vm-write=%s attach=%s\n", pid.c_str(),
                Exe(pid).c_str(), MemWrite(pid).c_str(), VmWrite(pid).c_str(),
                Attach(pid).c_str());
  }
  return 0;
}
