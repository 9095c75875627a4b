#include "scan/veto.h"

#include <algorithm>
#include <utility>

#include "platform/regex_engine.h"

namespace velmora {

bool PathMatchesFilter(WideString path, WideString filter) {
  if (path.empty() || filter.empty()) return false;
  // Compiled anew for every pair and released on return: nothing carries
  // over from one test to the next.
  const CompiledPattern pattern = CompiledPattern::Compile(filter);
  return pattern.ok() && pattern.Search(path);
}

std::optional<Veto> FindVetoPairByPair(const FilterSet& filters,
                                       const ProcessPathSet& paths) {
  for (const WideString& path : paths) {
    for (const WideString& filter : filters) {
      if (PathMatchesFilter(path, filter)) return Veto{path, filter};
    }
  }
  return std::nullopt;
}

namespace {

// PathMatchesFilter's answer for `path` and the filter `pattern` was compiled
// from, without compiling it again.
bool Matches(const CompiledPattern& pattern, const WideString& path) {
  return !path.empty() && pattern.Search(path);
}

}  // namespace

std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths) {
  // The filters are taken in ascending order, each compiled once and tried
  // on the paths in ascending order: the first path it matches gives that
  // filter's earliest pair. A later filter only comes after the best pair so
  // far when both share a path, so it needs to be tried only on the paths
  // before the best one; once that range is empty it is not even compiled.
  auto best_path = paths.end();
  auto best_filter = filters.end();
  for (auto filter = filters.begin(); filter != filters.end(); ++filter) {
    if (filter->empty() || paths.begin() == best_path) continue;
    const CompiledPattern pattern = CompiledPattern::Compile(*filter);
    if (!pattern.ok()) continue;
    for (auto path = paths.begin(); path != best_path; ++path) {
      if (Matches(pattern, *path)) {
        best_path = path;
        best_filter = filter;
        break;
      }
    }
  }
  if (best_path == paths.end()) return std::nullopt;
  return Veto{*best_path, *best_filter};
}

std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths) {
  // Gathered filter by filter (one compiled pattern at a time), then put
  // into Velmora's order: a stable sort by path keeps the filters of each
  // path in the ascending order they were tried in.
  using PathIt = ProcessPathSet::const_iterator;
  using FilterIt = FilterSet::const_iterator;
  std::vector<std::pair<PathIt, FilterIt>> found;
  for (auto filter = filters.begin(); filter != filters.end(); ++filter) {
    if (filter->empty() || paths.empty()) continue;
    const CompiledPattern pattern = CompiledPattern::Compile(*filter);
    if (!pattern.ok()) continue;
    for (auto path = paths.begin(); path != paths.end(); ++path) {
      if (Matches(pattern, *path)) found.emplace_back(path, filter);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [&paths](const auto& a, const auto& b) {
                     return paths.key_comp()(*a.first, *b.first);
                   });
  std::vector<Veto> vetoes;
  vetoes.reserve(found.size());
  for (const auto& [path, filter] : found) vetoes.push_back({*path, *filter});
  return vetoes;
}

}  // namespace velmora
