// The program's one object: the configured filters and the hibernate choice.
#ifndef VELMORA_APP_SUSPEND_GUARD_H_
#define VELMORA_APP_SUSPEND_GUARD_H_

#include <cstddef>
#include <optional>

#include "config/config_observer.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "scan/veto.h"

namespace velmora {

// What MaySuspend's answer rests on: the number of distinct paths it saw,
// and the first vetoing pair among them (nothing when it answers true).
struct VetoDecision {
  std::size_t paths = 0;
  std::optional<Veto> veto;
  // False when the right to read other users' processes could not be given
  // up after the snapshot; no filter was tried then.
  bool access_released = true;
};

struct SuspendGuard {
  // Regular-expression sources of the configured filters. Filled only by
  // LoadConfiguration, read only by MaySuspend.
  FilterSet filters;
  // True when the command line asks for hibernation instead of sleep.
  bool hibernate = false;
  // How reading the file ended: a file that exists but cannot be read gives
  // no filters too, and only this tells it from a missing one.
  ConfigFileStatus config_file;

  // Reads "Velmora.ini" beside the executable into `filters`, then the
  // command line into `hibernate`. Starts from an empty set and false each
  // time. Never fails: an unusable file gives no filters, and the command
  // line is read on every path. `config_file` says whether the file was
  // read, missing or unreadable. `observer`, when given, is told about each
  // step without changing any result.
  void LoadConfiguration(Platform& platform,
                         ConfigObserver* observer = nullptr);

  // LoadConfiguration with the file at `path` instead of the one beside the
  // executable; LoadConfiguration is this with ConfigFilePath. Lets
  // velmora-check explain another file through the same parse.
  void LoadConfigurationFrom(Platform& platform, const WideString& path,
                             ConfigObserver* observer = nullptr);

  // True when no running process's image path matches any filter (in
  // particular when `filters` or the process list is empty); false at the
  // first path that matches a filter. Between the snapshot and the first
  // filter it gives up the right to read other users' processes
  // (ReleaseProcessAccess), and answers false, trying no filter, when that
  // fails. Changes nothing in the guard. The
  // Windows program tries the pairs one by one (kPairByPair); every `search`
  // gives the same answer. `decision`, when given, receives what the answer
  // rests on.
  bool MaySuspend(Platform& platform,
                  VetoSearch search = VetoSearch::kPairByPair,
                  VetoDecision* decision = nullptr) const;
};

}  // namespace velmora

#endif  // VELMORA_APP_SUSPEND_GUARD_H_
