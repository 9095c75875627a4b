#include "app/run.h"

#include "app/suspend_guard.h"
#include "scan/process_paths.h"
#include "scan/veto.h"

namespace velmora {

namespace {

bool MaySuspendCompilingOnce(const SuspendGuard& guard, Platform& platform) {
  ProcessPathSet paths;
  SnapshotProcessPaths(platform, paths);
  return !FindVeto(guard.filters, paths).has_value();
}

}  // namespace

int Run(Platform& platform, VetoSearch search) {
  SuspendGuard guard;
  guard.LoadConfiguration(platform);
  const bool may_suspend = search == VetoSearch::kEachFilterOnce
                               ? MaySuspendCompilingOnce(guard, platform)
                               : guard.MaySuspend(platform);
  if (may_suspend) {
    // The result is deliberately not examined: a refused request changes
    // neither the output (there is none) nor the exit code.
    platform.SetSuspendState(/*hibernate=*/guard.hibernate ? 1 : 0,
                             /*force=*/0, /*wakeup_events_disabled=*/0);
  }
  return 0;
}

}  // namespace velmora
