// The veto decision over the fake provider: every path against every filter,
// none matching. Reported per run and per (path, filter) pair.
#include <benchmark/benchmark.h>

#include "app/suspend_guard.h"
#include "bench_data.h"
#include "platform/fake/fake_platform.h"
#include "scan/veto.h"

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

// The same pairs through FindVeto, which compiles each filter once: the
// search the Linux entry point makes, with the required-text test as it
// runs, or without it.
void FindVetoNoMatch(benchmark::State& state, RequiredTextTest test) {
  const int path_count = static_cast<int>(state.range(0));
  const int filter_count = static_cast<int>(state.range(1));
  ProcessPathSet paths;
  for (const WideString& path : bench::ProcessPaths(path_count)) {
    paths.insert(path);
  }
  FilterSet filters;
  for (const WideString& filter : bench::UnmatchedFilters(filter_count)) {
    filters.insert(filter);
  }
  for (auto _ : state) {
    const bool vetoed = FindVeto(filters, paths, test).has_value();
    if (vetoed) state.SkipWithError("a filter matched");
    benchmark::DoNotOptimize(vetoed);
  }
  state.counters["pairs"] = static_cast<double>(path_count) * filter_count;
  state.counters["per_pair"] =
      benchmark::Counter(static_cast<double>(path_count) * filter_count,
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
void BM_FindVetoNoMatch(benchmark::State& state) {
  FindVetoNoMatch(state, RequiredTextTest::kOn);
}
void BM_FindVetoWithoutTextTestNoMatch(benchmark::State& state) {
  FindVetoNoMatch(state, RequiredTextTest::kOff);
}
BENCHMARK(BM_FindVetoNoMatch)
    ->ArgNames({"paths", "filters"})
    ->ArgsProduct({{100, 300, 1000}, {10, 50, 200}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindVetoWithoutTextTestNoMatch)
    ->ArgNames({"paths", "filters"})
    ->ArgsProduct({{100, 300, 1000}, {10, 50, 200}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
