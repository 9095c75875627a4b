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

// The first pair, paths in ascending order outermost and filters in
// ascending order within each, for which PathMatchesFilter answers true;
// nothing when no pair matches or either set is empty.
std::optional<Veto> FindVeto(const FilterSet& filters,
                             const ProcessPathSet& paths);

// Every pair for which PathMatchesFilter answers true, in the order FindVeto
// tries them; its first element is FindVeto's answer.
std::vector<Veto> FindEveryVeto(const FilterSet& filters,
                                const ProcessPathSet& paths);

}  // namespace velmora

#endif  // VELMORA_SCAN_VETO_H_
