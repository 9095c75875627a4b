// The veto decision over the fake provider: every path against every filter,
// none matching. Reported per run and per (path, filter) pair.
#include <benchmark/benchmark.h>

#include "app/suspend_guard.h"
#include "bench_data.h"
#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

void BM_MaySuspendNoMatch(benchmark::State& state) {
  const int path_count = static_cast<int>(state.range(0));
  const int filter_count = static_cast<int>(state.range(1));
  FakePlatform platform;
  DWORD id = 4;
  for (const WideString& path : bench::ProcessPaths(path_count)) {
    platform.processes.push_back({id, path});
    id += 4;
  }
  SuspendGuard guard;
  for (const WideString& filter : bench::UnmatchedFilters(filter_count)) {
    guard.filters.insert(filter);
  }
  for (auto _ : state) {
    const bool may_suspend = guard.MaySuspend(platform);
    if (!may_suspend) state.SkipWithError("a filter matched");
    benchmark::DoNotOptimize(may_suspend);
  }
  state.counters["pairs"] = static_cast<double>(path_count) * filter_count;
  // Seconds per pair: the pairs of one run, inverted as a rate.
  state.counters["per_pair"] =
      benchmark::Counter(static_cast<double>(path_count) * filter_count,
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaySuspendNoMatch)
    ->ArgNames({"paths", "filters"})
    ->ArgsProduct({{100, 300, 1000}, {10, 50, 200}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
