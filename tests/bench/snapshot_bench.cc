// SnapshotProcessPaths through the Linux provider on the real /proc, next to
// the floor: the same listing done directly with opendir and readlink.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/linux_platform.h"
#include "scan/process_paths.h"

namespace velmora {
namespace {

void BM_SnapshotProcessPaths(benchmark::State& state) {
  const std::unique_ptr<Platform> platform =
      NewLinuxPlatform(/*argc=*/0, /*argv=*/nullptr);
  ProcessPathSet paths;
  for (auto _ : state) {
    SnapshotProcessPaths(*platform, paths);
    benchmark::DoNotOptimize(paths);
  }
  state.counters["paths"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_SnapshotProcessPaths)->Unit(benchmark::kMicrosecond);

void BM_ProcessListFloor(benchmark::State& state) {
  int count = 0;
  for (auto _ : state) {
    count = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
      state.SkipWithError("no /proc");
      break;
    }
    char link[sizeof "/proc//exe" + 256];  // d_name holds up to 255
    char target[4096];
    while (const dirent* entry = readdir(proc)) {
      if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
      std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
      if (readlink(link, target, sizeof target) > 0) ++count;
    }
    closedir(proc);
  }
  state.counters["paths"] = count;  // links read, duplicates included
}
BENCHMARK(BM_ProcessListFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
