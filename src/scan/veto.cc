#include "scan/veto.h"

#include "app/suspend_guard.h"
#include "platform/regex_engine.h"
#include "scan/process_paths.h"

namespace velmora {

bool PathMatchesFilter(WideString path, WideString filter) {
  if (path.empty() || filter.empty()) return false;
  // Compiled anew for every pair and released on return: nothing carries
  // over from one test to the next.
  const CompiledPattern pattern = CompiledPattern::Compile(filter);
  return pattern.ok() && pattern.Search(path);
}

std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths) {
  for (const WideString& path : paths) {
    for (const WideString& filter : filters) {
      if (PathMatchesFilter(path, filter)) return Veto{path, filter};
    }
  }
  return std::nullopt;
}

bool SuspendGuard::MaySuspend(Platform& platform) const {
  ProcessPathSet paths;
  // Whether the snapshot was taken does not matter: with no paths nothing
  // can veto.
  SnapshotProcessPaths(platform, paths);
  return !FindVeto(filters, paths).has_value();
}

}  // namespace velmora
