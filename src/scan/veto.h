// Matching filters against process paths.
#ifndef VELMORA_SCAN_VETO_H_
#define VELMORA_SCAN_VETO_H_

#include <optional>
#include <vector>

#include "platform/types.h"

namespace velmora {

// True when `filter`, compiled case-insensitively (A to Z only), is found
// anywhere in `path`; a zero-length match counts. False when either is empty
// and when the engine does not accept the pattern.
bool PathMatchesFilter(WideString path, WideString filter);

// A path and the filter found in it.
struct Veto {
  WideString path;
  WideString filter;
};

// "Velmora's order" of the pairs is paths in ascending order outermost and
// filters in ascending order within each path. Every search below finds the
// pairs for which PathMatchesFilter answers true, in that order; they differ
// only in how much work they do. Each throws std::bad_alloc when the engine
// runs out of memory, and treats a pattern the engine refuses, or a search
// that stops at one of the engine's limits, as no match.

// How a run looks for the first vetoing pair; both find the same one.
enum class VetoSearch {
  // As the Windows program must: PathMatchesFilter on each pair in turn, so
  // that every pair tried compiles its filter anew (FindVetoPairByPair).
  kPairByPair,
  // Filter by filter: each filter compiled at most once and tried on the
  // paths that hold the texts it requires, the compiled patterns of one
  // batch of filters alive at a time (FindVeto).
  kFilterByFilter,
};

// Which pairs a VetoVisitor is after.
enum class VetoScope {
  // The first pair only: a filter is then tried only on the paths before the
  // best pair found so far, and not compiled at all once none is left.
  kFirstPair,
  kEveryPair,
};

// Receives the vetoing pairs of SearchVetoes.
class VetoVisitor {
 public:
  virtual ~VetoVisitor() = default;
  virtual VetoScope scope() const { return VetoScope::kEveryPair; }
  // One vetoing pair, in Velmora's order; returning false ends the search.
  virtual bool OnVeto(const WideString& path, const WideString& filter) = 0;
};

// Whether SearchVetoes first tests each path for the text a filter requires
// (RequiredText) and leaves the engine out where that text is missing. The
// pairs found are the same either way: the test only spares searches whose
// answer is known to be "no match".
enum class RequiredTextTest { kOn, kOff };

// Tells `visitor` the vetoing pairs in Velmora's order, as many as its scope
// asks for and until it answers false. Each filter is compiled at most once
// (not at all when no path holds the text it requires). The filters are
// taken 1,024 at a time, and only the compiled patterns of one such batch
// are alive at once, so that memory grows with the pairs found, not with the
// filters.
void SearchVetoes(const FilterSet& filters, const ProcessPathSet& paths,
                  VetoVisitor& visitor,
                  RequiredTextTest test = RequiredTextTest::kOn);

// The first pair in Velmora's order, found by calling PathMatchesFilter on
// each pair in that order. Nothing when no pair matches or either set is
// empty. This is how the Windows program decides.
std::optional<Veto> FindVetoPairByPair(const FilterSet& filters,
                                       const ProcessPathSet& paths);

// The same pair, from SearchVetoes.
std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths,
                             RequiredTextTest test = RequiredTextTest::kOn);

// The first pair, found the way `search` says.
std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths, VetoSearch search);

// Every vetoing pair in Velmora's order, from SearchVetoes; its first element
// is FindVeto's answer.
std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths,
                                RequiredTextTest test = RequiredTextTest::kOn);

}  // namespace velmora

#endif  // VELMORA_SCAN_VETO_H_
