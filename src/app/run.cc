#include "app/run.h"

#include "app/suspend_guard.h"
#include "scan/process_paths.h"
#include "scan/veto.h"

namespace velmora {

int Run(Platform& platform, VetoSearch search, RunObserver* observer) {
  SuspendGuard guard;
  guard.LoadConfiguration(platform);
  bool may_suspend = true;
  if (search == VetoSearch::kPairByPair) {
    may_suspend = guard.MaySuspend(platform);
  } else {
    ProcessPathSet paths;
    SnapshotProcessPaths(platform, paths);
    const std::optional<Veto> veto = FindVeto(guard.filters, paths);
    if (observer)
      observer->OnDecision(guard.filters.size(), paths.size(), veto);
    may_suspend = !veto.has_value();
  }
  if (may_suspend) {
    // The result changes neither the output (there is none) nor the exit
    // code; only an observer hears of it.
    const BOOL accepted =
        platform.SetSuspendState(/*hibernate=*/guard.hibernate ? 1 : 0,
                                 /*force=*/0, /*wakeup_events_disabled=*/0);
    if (observer) observer->OnRequest(guard.hibernate, accepted != 0);
  }
  return 0;
}

}  // namespace velmora
