#include "scan/veto.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/regex_engine.h"
#include "scan/required_text.h"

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

// The paths in ascending order, walked as an array (a set is walked node by
// node, once per filter), each with the sketch RequiredText reads: made
// once, for every filter.
class OrderedPaths {
 public:
  OrderedPaths(const ProcessPathSet& paths, RequiredTextTest test) {
    paths_.reserve(paths.size());
    for (const WideString& path : paths) paths_.push_back(&path);
    if (test == RequiredTextTest::kOff) return;
    sketches_.reserve(paths.size());
    for (const WideString& path : paths) sketches_.emplace_back(path);
  }

  std::size_t size() const { return paths_.size(); }
  const WideString& operator[](std::size_t i) const { return *paths_[i]; }
  // Only when the test is on.
  const UnitSketch& sketch(std::size_t i) const { return sketches_[i]; }

 private:
  std::vector<const WideString*> paths_;
  std::vector<UnitSketch> sketches_;
};

// One filter on its way through the paths: compiled only once a path may
// hold a match, and then only once.
class FilterSearch {
 public:
  FilterSearch(const WideString& filter, RequiredTextTest test)
      : filter_(filter) {
    if (test == RequiredTextTest::kOff) return;
    // A wildcard's texts are known without the engine; anything else needs
    // the compiled pattern for its requirements.
    required_ = RequiredText::OfWildcard(filter);
    if (required_) return;
    Compile();
    if (!refused_)
      required_ = RequiredText::OfEngine(pattern_->Prerequisites());
  }

  // True when the engine does not accept the pattern: it matches no path.
  bool refused() const { return refused_; }

  // PathMatchesFilter's answer for path `i`, without compiling the filter
  // again, and without the engine where the required text is missing.
  bool Matches(const OrderedPaths& paths, std::size_t i) {
    if (paths[i].empty()) return false;
    if (required_ && !required_->MayMatch(paths[i], paths.sketch(i))) {
      return false;
    }
    if (!pattern_) Compile();
    return !refused_ && pattern_->Search(paths[i]);
  }

 private:
  void Compile() {
    pattern_.emplace(CompiledPattern::Compile(filter_));
    refused_ = !pattern_->ok();
  }

  const WideString& filter_;
  std::optional<CompiledPattern> pattern_;
  // Nothing: every path goes to the engine.
  std::optional<RequiredText> required_;
  bool refused_ = false;
};

}  // namespace

void SearchVetoes(const FilterSet& filters, const ProcessPathSet& paths,
                  VetoVisitor& visitor, RequiredTextTest test) {
  if (filters.empty() || paths.empty()) return;
  const OrderedPaths ordered(paths, test);
  const bool first_only = visitor.scope() == VetoScope::kFirstPair;

  // The filters are taken in ascending order, each tried on the paths in
  // ascending order, so the pairs are found in ascending filter order and,
  // sorted stably by path, are in Velmora's order. For the first pair
  // alone, a later filter only comes before the best pair so far on an
  // earlier path: it is tried only on the paths before `end`, and the last
  // pair found is the first in Velmora's order.
  std::vector<std::pair<std::size_t, const WideString*>> found;
  std::size_t end = ordered.size();
  for (auto filter = filters.begin(); filter != filters.end() && end > 0;
       ++filter) {
    if (filter->empty()) continue;
    FilterSearch search(*filter, test);
    for (std::size_t path = 0; path < end && !search.refused(); ++path) {
      if (!search.Matches(ordered, path)) continue;
      found.emplace_back(path, &*filter);
      if (first_only) {
        end = path;
        break;
      }
    }
  }

  std::stable_sort(
      found.begin(), found.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [path, filter] : found) {
    if (!visitor.OnVeto(ordered[path], *filter) || first_only) return;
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
                             const ProcessPathSet& paths,
                             RequiredTextTest test) {
  FirstVeto first;
  SearchVetoes(filters, paths, first, test);
  return first.veto;
}

std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths, VetoSearch search) {
  return search == VetoSearch::kPairByPair ? FindVetoPairByPair(filters, paths)
                                           : FindVeto(filters, paths);
}

std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths,
                                RequiredTextTest test) {
  EveryVeto every;
  SearchVetoes(filters, paths, every, test);
  return std::move(every.vetoes);
}

}  // namespace velmora
