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

std::vector<const WideString*> InOrder(const ProcessPathSet& paths) {
  std::vector<const WideString*> ordered;
  ordered.reserve(paths.size());
  for (const WideString& path : paths) ordered.push_back(&path);
  return ordered;
}

}  // namespace

std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths) {
  // The filters are taken in ascending order, each compiled once and tried
  // on the paths in ascending order: the first path it matches gives that
  // filter's earliest pair. A later filter only comes after the best pair so
  // far when both share a path, so it needs to be tried only on the paths
  // before the best one; once that range is empty it is not even compiled.
  // The paths are walked as an array: a set is walked node by node, once
  // per filter.
  const std::vector<const WideString*> ordered = InOrder(paths);
  std::size_t best_path = ordered.size();
  auto best_filter = filters.end();
  for (auto filter = filters.begin(); filter != filters.end(); ++filter) {
    if (filter->empty() || best_path == 0) continue;
    const CompiledPattern pattern = CompiledPattern::Compile(*filter);
    if (!pattern.ok()) continue;
    for (std::size_t path = 0; path < best_path; ++path) {
      if (Matches(pattern, *ordered[path])) {
        best_path = path;
        best_filter = filter;
        break;
      }
    }
  }
  if (best_filter == filters.end()) return std::nullopt;
  return Veto{*ordered[best_path], *best_filter};
}

std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths) {
  // Gathered filter by filter (one compiled pattern at a time) into a list
  // per path, each in ascending filter order; read path by path, they are in
  // Velmora's order.
  const std::vector<const WideString*> ordered = InOrder(paths);
  std::vector<std::vector<const WideString*>> found(ordered.size());
  std::size_t count = 0;
  for (const WideString& filter : filters) {
    if (filter.empty() || ordered.empty()) continue;
    const CompiledPattern pattern = CompiledPattern::Compile(filter);
    if (!pattern.ok()) continue;
    for (std::size_t path = 0; path < ordered.size(); ++path) {
      if (Matches(pattern, *ordered[path])) {
        found[path].push_back(&filter);
        ++count;
      }
    }
  }
  std::vector<Veto> vetoes;
  vetoes.reserve(count);
  for (std::size_t path = 0; path < ordered.size(); ++path) {
    for (const WideString* filter : found[path]) {
      vetoes.push_back({*ordered[path], *filter});
    }
  }
  return vetoes;
}

}  // namespace velmora
