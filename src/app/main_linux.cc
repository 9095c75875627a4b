// The Linux entry point: one pass, no output, exit code 0.
#include <cstdio>
#include <cstring>

#include "app/run.h"
#include "platform/linux_platform.h"

namespace {

constexpr char kUsage[] =
    "Usage: velmora [-h | -hibernate]\n"
    "Puts the computer to sleep (with -h or -hibernate: into hibernation)\n"
    "unless a program listed in the Velmora.ini beside this executable is\n"
    "running. It prints nothing and exits 0. velmora-check explains a run.\n";

}  // namespace

int main(int argc, char** argv) {
  // What every Linux user types first must not suspend the machine. Only as
  // the one argument: anything else keeps the rule every system shares.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("velmora " VELMORA_VERSION);
    return 0;
  }
  return velmora::Run(*velmora::NewLinuxPlatform(argc, argv));
}
