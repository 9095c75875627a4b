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
// filters in ascending order within each path. The functions below differ
// only in how much work they do to find pairs in that order; their answers
// are the same for every input. Each throws std::bad_alloc when the engine
// runs out of memory, and treats a pattern the engine refuses, or a search
// that stops at one of the engine's limits, as no match.

// The first pair in Velmora's order for which PathMatchesFilter answers true,
// found by calling PathMatchesFilter on each pair in that order, so that
// every pair tried compiles its filter anew. Nothing when no pair matches or
// either set is empty. This is how the Windows program decides.
std::optional<Veto> FindVetoPairByPair(const FilterSet& filters,
                                       const ProcessPathSet& paths);

// The same pair as FindVetoPairByPair, with each filter compiled at most once
// and at most one compiled pattern alive at a time, so that memory does not
// grow with the number of filters.
std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths);

// Every pair for which PathMatchesFilter answers true, in Velmora's order;
// its first element is FindVeto's answer. Each filter is compiled once.
std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths);

}  // namespace velmora

#endif  // VELMORA_SCAN_VETO_H_
