#include "scan/veto.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/regex_engine.h"
#include "scan/literal_automaton.h"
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

// The filters are taken this many at a time: the texts they require go into
// one automaton that reads each path once, and what a batch compiles stays
// alive until the batch is done.
constexpr std::size_t kBatch = 1024;

// The paths in ascending order, walked as an array (a set is walked node by
// node, once per filter).
class OrderedPaths {
 public:
  explicit OrderedPaths(const ProcessPathSet& paths) {
    paths_.reserve(paths.size());
    for (const WideString& path : paths) paths_.push_back(&path);
  }

  std::size_t size() const { return paths_.size(); }
  const WideString& operator[](std::size_t i) const { return *paths_[i]; }

 private:
  std::vector<const WideString*> paths_;
};

// One filter on its way through the paths: compiled only once a path may
// hold a match, and then only once.
class FilterSearch {
 public:
  FilterSearch(const WideString& filter, RequiredTextTest test)
      : filter_(filter) {
    if (test == RequiredTextTest::kOff) return;
    // The texts of a wildcard or a plainly shaped expression are known
    // without the engine; anything else needs the compiled pattern for its
    // requirements.
    required_ = RequiredText::OfPatternText(filter);
    if (required_) return;
    Compile();
    if (!refused_)
      required_ = RequiredText::OfEngine(pattern_->Prerequisites());
  }

  const WideString& filter() const { return filter_; }
  // True when the engine does not accept the pattern: it matches no path.
  bool refused() const { return refused_; }
  // Nothing when the test is off or the pattern refused.
  const std::optional<RequiredText>& required() const { return required_; }

  // PathMatchesFilter's answer for `path`, without compiling the filter
  // again, and without the engine where the required text is missing.
  bool Matches(const WideString& path) {
    if (path.empty()) return false;
    if (required_ && !required_->MayMatch(path)) return false;
    if (!pattern_) Compile();
    return !refused_ && pattern_->Search(path);
  }

  // Once the filter has been tried on every path it needs.
  void Release() { pattern_.reset(); }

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

// For each filter of a batch, the paths that hold a text of every choice
// it requires, found by reading each path once with one automaton over all
// the texts. Holding them is not enough for a match (their order, the
// engine); missing one is enough for none, so only these paths need asking.
class CandidatePaths {
 public:
  CandidatePaths(const std::vector<FilterSearch>& batch,
                 const OrderedPaths& paths, std::size_t end) {
    choices_of_.resize(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!batch[i].required()) continue;
      for (const RequiredText::Choice& choice :
           batch[i].required()->choices()) {
        std::vector<std::uint32_t>& texts = choices_of_[i].emplace_back();
        for (const WideString& text : choice) {
          texts.push_back(automaton_.Add(text));
        }
      }
    }
    automaton_.Build();
    holders_.resize(automaton_.size());
    if (automaton_.size() == 0) return;  // no filter requires a text
    for (std::size_t path = 0; path < end; ++path) {
      automaton_.Scan(paths[path], [this, path](std::uint32_t text) {
        std::vector<std::size_t>& holders = holders_[text];
        if (holders.empty() || holders.back() != path) holders.push_back(path);
      });
    }
  }

  // Calls `visit(path)` for the paths before `end` that hold a text of
  // every choice filter `i` requires (every path when it requires none), in
  // ascending order, until it answers false.
  template <typename Visit>
  void ForEach(std::size_t i, std::size_t end, Visit&& visit) const {
    const std::vector<std::vector<std::uint32_t>>& choices = choices_of_[i];
    if (choices.empty()) {
      for (std::size_t path = 0; path < end; ++path) {
        if (!visit(path)) return;
      }
      return;
    }
    // The choice with the fewest holders leads; each of its paths is looked
    // up among the others' holders.
    auto holders_of = [this](const std::vector<std::uint32_t>& texts) {
      std::size_t count = 0;
      for (const std::uint32_t text : texts) count += holders_[text].size();
      return count;
    };
    const auto lead = std::min_element(choices.begin(), choices.end(),
                                       [&](const auto& a, const auto& b) {
                                         return holders_of(a) < holders_of(b);
                                       });
    std::vector<std::size_t> merged;
    const std::vector<std::size_t>* leading = &holders_[lead->front()];
    if (lead->size() > 1) {
      for (const std::uint32_t text : *lead) {
        merged.insert(merged.end(), holders_[text].begin(),
                      holders_[text].end());
      }
      std::sort(merged.begin(), merged.end());
      merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
      leading = &merged;
    }
    for (const std::size_t path : *leading) {
      if (path >= end) return;
      const bool holds_all =
          std::all_of(choices.begin(), choices.end(), [&](const auto& texts) {
            return std::any_of(texts.begin(), texts.end(), [&](auto text) {
              return std::binary_search(holders_[text].begin(),
                                        holders_[text].end(), path);
            });
          });
      if (holds_all && !visit(path)) return;
    }
  }

 private:
  LiteralAutomaton automaton_;
  // By filter, by choice: the numbers of its texts.
  std::vector<std::vector<std::vector<std::uint32_t>>> choices_of_;
  std::vector<std::vector<std::size_t>> holders_;  // by text, ascending
};

}  // namespace

void SearchVetoes(const FilterSet& filters, const ProcessPathSet& paths,
                  VetoVisitor& visitor, RequiredTextTest test) {
  if (filters.empty() || paths.empty()) return;
  const OrderedPaths ordered(paths);
  const bool first_only = visitor.scope() == VetoScope::kFirstPair;

  // The filters are taken in ascending order, each tried on the paths in
  // ascending order, so the pairs are found in ascending filter order and,
  // sorted stably by path, are in Velmora's order. For the first pair
  // alone, a later filter only comes before the best pair so far on an
  // earlier path: it is tried only on the paths before `end`, and the last
  // pair found is the first in Velmora's order.
  std::vector<std::pair<std::size_t, const WideString*>> found;
  std::size_t end = ordered.size();
  std::vector<FilterSearch> batch;
  batch.reserve(std::min(kBatch, filters.size()));
  for (auto filter = filters.begin(); filter != filters.end() && end > 0;) {
    batch.clear();
    for (; filter != filters.end() && batch.size() < kBatch; ++filter) {
      if (!filter->empty()) batch.emplace_back(*filter, test);
    }
    const CandidatePaths candidates(batch, ordered, end);
    for (std::size_t i = 0; i < batch.size() && end > 0; ++i) {
      FilterSearch& search = batch[i];
      if (search.refused()) continue;
      candidates.ForEach(i, end, [&](std::size_t path) {
        if (!search.Matches(ordered[path])) return true;
        found.emplace_back(path, &search.filter());
        if (!first_only) return true;
        end = path;
        return false;
      });
      search.Release();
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
