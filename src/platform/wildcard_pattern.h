// A wildcard as one of the engine's patterns, and back: the one place that
// knows how "*" and "?" are written, so that the translation of a filter line
// (config/) and the test that spares the engine (scan/) cannot drift apart.
#ifndef VELMORA_PLATFORM_WILDCARD_PATTERN_H_
#define VELMORA_PLATFORM_WILDCARD_PATTERN_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace velmora {

// The regular-expression source for a wildcard line: "*" becomes ".*", "?"
// becomes ".", and each of \|.^$+()[]{} is escaped. No anchors are added.
WideString WildcardToPattern(WideString line);

// What a pattern in the shape WildcardToPattern writes holds: its literal
// runs, in order, the units as they stand (unescaped, case as written, never
// empty), and the number of one-unit gaps ("?") among them. The gaps of any
// length ("*") only separate runs.
struct WildcardRuns {
  std::vector<WideString> runs;
  std::size_t one_unit_gaps = 0;
  bool operator==(const WildcardRuns&) const = default;
};

// The runs of `pattern`, read token by token as the engine reads it: a
// backslash takes the special unit behind it (so "\.*" is an escaped dot
// under a quantifier, not ".*"), "." and ".*" are gaps, every other unit
// stands for itself. For any wildcard line, the runs of its pattern are its
// stretches between "*" and "?". A regexp: filter of the same shape gives
// runs too, and means the same to the engine. Nothing when the pattern holds
// any other construct (a quantifier elsewhere, an anchor, a group, a class,
// an escape of a unit that is not special): only the engine may read those.
std::optional<WildcardRuns> ReadWildcardPattern(std::u16string_view pattern);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_WILDCARD_PATTERN_H_
