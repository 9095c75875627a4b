#include "app/run.h"

#include "app/suspend_guard.h"

namespace velmora {

int Run(Platform& platform, VetoSearch search, RunObserver* observer) {
  SuspendGuard guard;
  guard.LoadConfiguration(platform, observer);
  if (guard.config_file.state == ConfigFileState::kUnreadable) {
    // No filters were read, but the file may list a program that runs now:
    // only a file that is not there at all means "nothing to wait for".
    if (observer) observer->OnUnreadableConfiguration(guard.config_file);
    return 0;
  }
  VetoDecision decision;
  const bool may_suspend = guard.MaySuspend(platform, search, &decision);
  if (!decision.access_released) {
    if (observer) observer->OnProcessAccessKept(decision.paths);
    return 0;
  }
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
