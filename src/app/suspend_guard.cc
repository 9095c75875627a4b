#include "app/suspend_guard.h"

#include "app/hibernate_option.h"
#include "config/config_file.h"
#include "config/filter_list.h"
#include "scan/process_paths.h"
#include "scan/veto.h"

namespace velmora {

void SuspendGuard::LoadConfiguration(Platform& platform,
                                     ConfigObserver* observer) {
  LoadConfigurationFrom(platform, ConfigFilePath(platform), observer);
}

void SuspendGuard::LoadConfigurationFrom(Platform& platform,
                                         const WideString& path,
                                         ConfigObserver* observer) {
  filters.clear();
  hibernate = false;
  config_file = {};
  filters = LoadFilterList(platform, path, observer, &config_file);
  // The command line is read on every path out of the parse, whatever the
  // file held or whether it existed.
  const WideString arguments = CommandLineArguments(platform);
  hibernate = ParseHibernateOption(arguments);
  if (observer) observer->OnArguments(arguments, hibernate);
}

bool SuspendGuard::MaySuspend(Platform& platform, VetoSearch search,
                              VetoDecision* decision) const {
  ProcessPathSet paths;
  // Whether the snapshot was taken does not matter: with no paths nothing
  // can veto.
  SnapshotProcessPaths(platform, paths);
  // The right to see every process served the snapshot alone. The paths are
  // named by whoever starts a program, and the regular expressions and the
  // request that follow must not run with it.
  if (!platform.ReleaseProcessAccess()) {
    if (decision) *decision = {paths.size(), std::nullopt, false};
    return false;
  }
  std::optional<Veto> veto = FindVeto(filters, paths, search);
  const bool may_suspend = !veto.has_value();
  if (decision) *decision = {paths.size(), std::move(veto)};
  return may_suspend;
}

}  // namespace velmora
