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

}  // namespace

void SearchVetoes(const FilterSet& filters, const ProcessPathSet& paths,
                  VetoVisitor& visitor) {
  // The paths are walked as an array: a set is walked node by node, once
  // per filter.
  std::vector<const WideString*> ordered;
  ordered.reserve(paths.size());
  for (const WideString& path : paths) ordered.push_back(&path);
  const bool first_only = visitor.scope() == VetoScope::kFirstPair;

  // The filters are taken in ascending order, each compiled once and tried
  // on the paths in ascending order; what each matches joins that path's
  // list, so every list is in ascending filter order, and read path by path
  // the pairs are in Velmora's order. For the first pair alone, a later
  // filter only comes before the best pair so far on an earlier path: it is
  // tried only on the paths before `end`.
  std::vector<std::vector<const WideString*>> found(ordered.size());
  std::size_t end = ordered.size();
  for (auto filter = filters.begin(); filter != filters.end() && end > 0;
       ++filter) {
    if (filter->empty()) continue;
    const CompiledPattern pattern = CompiledPattern::Compile(*filter);
    if (!pattern.ok()) continue;
    for (std::size_t path = 0; path < end; ++path) {
      if (!Matches(pattern, *ordered[path])) continue;
      found[path].push_back(&*filter);
      if (first_only) {
        end = path;
        break;
      }
    }
  }

  for (std::size_t path = 0; path < ordered.size(); ++path) {
    for (const WideString* filter : found[path]) {
      if (!visitor.OnVeto(*ordered[path], *filter) || first_only) return;
    }
  }
}

namespace {

class FirstVeto : public VetoVisitor {
 public:
  VetoScope scope() const override { return VetoScope::kFirstPair; }
  bool OnVeto(const WideString& path, const WideString& filter) override {
    veto = Veto{path, filter};
    return false;
  }
  std::optional<Veto> veto;
};

class EveryVeto : public VetoVisitor {
 public:
  bool OnVeto(const WideString& path, const WideString& filter) override {
    vetoes.push_back({path, filter});
    return true;
  }
  std::vector<Veto> vetoes;
};

}  // namespace

std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths) {
  FirstVeto first;
  SearchVetoes(filters, paths, first);
  return first.veto;
}

std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths, VetoSearch search) {
  return search == VetoSearch::kPairByPair ? FindVetoPairByPair(filters, paths)
                                           : FindVeto(filters, paths);
}

std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths) {
  EveryVeto every;
  SearchVetoes(filters, paths, every);
  return std::move(every.vetoes);
}

}  // namespace velmora
