// The floor Velmora's whole run is compared against: only the listing of
// process_floor.h. With -c it prints how many paths it read.
#include "process_floor.h"

#include <cstring>

int main(int argc, char** argv) {
  const int paths = velmora::bench::ReadEveryImageLink();
  if (paths < 0) return 1;
  if (argc > 1 && std::strcmp(argv[1], "-c") == 0) std::printf("%d\n", paths);
  return 0;
}
