// One run of Velmora, shared by the Windows and the Linux entry points.
#ifndef VELMORA_APP_RUN_H_
#define VELMORA_APP_RUN_H_

#include <cstddef>

#include "config/config_observer.h"
#include "platform/platform.h"
#include "scan/veto.h"

namespace velmora {

// Optional hooks into a run, for entry points that report what it did: the
// configuration as it is read (ConfigObserver's hooks), then the decision
// and the request.
class RunObserver : public ConfigObserver {
 public:
  // The decision, with the number of filters and of distinct paths it was
  // made on and the first vetoing pair, whichever way it was searched for.
  virtual void OnDecision(std::size_t /*filters*/, std::size_t /*paths*/,
                          const std::optional<Veto>& /*veto*/) {}
  // The request made when nothing vetoed, and whether it was accepted.
  virtual void OnRequest(bool /*hibernate*/, bool /*accepted*/) {}
};

// Loads the configuration and the command-line option, decides (looking for
// a veto the way `search` says), and when no filter vetoes asks `platform`
// for sleep (SetSuspendState(0, 0, 0)) or hibernation (SetSuspendState(1, 0,
// 0)) exactly once. Writes nothing and returns the exit code, always 0.
int Run(Platform& platform, VetoSearch search = VetoSearch::kPairByPair,
        RunObserver* observer = nullptr);

}  // namespace velmora

#endif  // VELMORA_APP_RUN_H_
