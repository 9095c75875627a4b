// SnapshotProcessPaths through the Linux provider on the real /proc, next to
// the floor: the same listing done directly with opendir and readlink.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/linux/linux_platform.h"
#include "process_floor.h"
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
    count = bench::ReadEveryImageLink();
    if (count < 0) {
      state.SkipWithError("no /proc");
      break;
    }
  }
  state.counters["paths"] = count;  // links read, duplicates included
}
BENCHMARK(BM_ProcessListFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
