// One run of Velmora, shared by the Windows and the Linux entry points.
#ifndef VELMORA_APP_RUN_H_
#define VELMORA_APP_RUN_H_

#include "platform/platform.h"

namespace velmora {

// How a run looks for a veto. Both give the same decision for every input:
// kPairByPair is the Windows program's SuspendGuard::MaySuspend, which
// compiles each filter anew for every pair it tries; kEachFilterOnce
// compiles each filter at most once (FindVeto).
enum class VetoSearch { kPairByPair, kEachFilterOnce };

// Loads the configuration and the command-line option, decides, and when no
// filter vetoes asks `platform` for sleep (SetSuspendState(0, 0, 0)) or
// hibernation (SetSuspendState(1, 0, 0)) exactly once. Writes nothing and
// returns the exit code, always 0.
int Run(Platform& platform, VetoSearch search = VetoSearch::kPairByPair);

}  // namespace velmora

#endif  // VELMORA_APP_RUN_H_
