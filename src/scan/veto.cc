#include "scan/veto.h"

#include "platform/regex_engine.h"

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

std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths) {
  std::vector<Veto> vetoes;
  for (const WideString& path : paths) {
    for (const WideString& filter : filters) {
      if (PathMatchesFilter(path, filter)) vetoes.push_back({path, filter});
    }
  }
  return vetoes;
}

}  // namespace velmora
