// The least any implementation must do to learn which programs run: list
// /proc and read the image path of every process. Shared by the floor
// program and the in-process benchmark, so both measure the same work.
#ifndef VELMORA_TESTS_BENCH_PROCESS_FLOOR_H_
#define VELMORA_TESTS_BENCH_PROCESS_FLOOR_H_

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

namespace velmora::bench {

// The number of image links read, duplicates included; -1 without /proc.
inline int ReadEveryImageLink() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  int paths = 0;
  char link[sizeof "/proc//exe" + 256];  // d_name holds up to 255
  char target[4096];
  while (const dirent* entry = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
    if (readlink(link, target, sizeof target) > 0) ++paths;
  }
  closedir(proc);
  return paths;
}

}  // namespace velmora::bench

#endif  // VELMORA_TESTS_BENCH_PROCESS_FLOOR_H_
