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
  filters = LoadFilterList(platform, path, observer);
  // The command line is read on every path out of the parse, whatever the
  // file held or whether it existed.
  const WideString arguments = CommandLineArguments(platform);
  hibernate = ParseHibernateOption(arguments);
  if (observer) observer->OnArguments(arguments, hibernate);
}

bool SuspendGuard::MaySuspend(Platform& platform) const {
  ProcessPathSet paths;
  // Whether the snapshot was taken does not matter: with no paths nothing
  // can veto.
  SnapshotProcessPaths(platform, paths);
  // The Windows program tries the pairs one by one, each filter compiled
  // anew; FindVeto gives the same answer with less work.
  return !FindVetoPairByPair(filters, paths).has_value();
}

}  // namespace velmora
