// The Linux entry point: one pass, no output, exit code 0.
#include "app/run.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  // The decision of the Windows program, with each filter compiled once.
  return velmora::Run(*velmora::NewLinuxPlatform(argc, argv),
                      velmora::VetoSearch::kEachFilterOnce);
}
