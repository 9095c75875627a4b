// The Linux entry point: one pass, no output, exit code 0.
#include "app/run.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  return velmora::Run(*velmora::NewLinuxPlatform(argc, argv));
}
