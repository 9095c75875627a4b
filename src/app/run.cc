#include "app/run.h"

#include "app/suspend_guard.h"

namespace velmora {

int Run(Platform& platform) {
  SuspendGuard guard;
  guard.LoadConfiguration(platform);
  if (guard.MaySuspend(platform)) {
    // The result is deliberately not examined: a refused request changes
    // neither the output (there is none) nor the exit code.
    platform.SetSuspendState(/*hibernate=*/guard.hibernate ? 1 : 0,
                             /*force=*/0, /*wakeup_events_disabled=*/0);
  }
  return 0;
}

}  // namespace velmora
