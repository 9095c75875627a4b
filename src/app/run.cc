#include "app/run.h"

#include "app/suspend_guard.h"

namespace velmora {

int Run(Platform& platform, VetoSearch search, RunObserver* observer) {
  SuspendGuard guard;
  guard.LoadConfiguration(platform, observer);
  VetoDecision decision;
  const bool may_suspend = guard.MaySuspend(platform, search, &decision);
  if (observer) {
    observer->OnDecision(guard.filters.size(), decision.paths, decision.veto);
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
