// What a path must contain for a filter to match it: a test cheap enough to
// make before the engine's search, which it can only spare, never overrule.
#ifndef VELMORA_SCAN_REQUIRED_TEXT_H_
#define VELMORA_SCAN_REQUIRED_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/regex_engine.h"
#include "platform/types.h"

namespace velmora {

// Texts that every path a filter matches holds, in this order and without
// overlapping (at each place one text, or one of a choice of texts),
// letters A to Z compared without regard to case; and the
// length below which no path matches. A path without them cannot match, and
// the engine would answer "no match" for it; a path with them may or may not
// match, and only the engine can say.
class RequiredText {
 public:
  // Requires nothing: every path may match.
  RequiredText() = default;

  // For a stored filter in the very shape WildcardToPattern gives, its
  // literal runs as ReadWildcardPattern reads them, each one text. Nothing
  // for a filter of any other shape: only the engine may read those.
  static std::optional<RequiredText> OfWildcard(std::u16string_view pattern);

  // For a regular expression of a plain shape, the texts its literal units
  // make, read from the pattern alone, without the engine: literal units
  // (an escaped special unit is one), and between them gaps that stand for
  // themselves in no text: ".", a class, a group, an escape such as "\d",
  // "$", "\b", and a quantified unit. A group of at most eight plain
  // alternatives, "(mpv|vlc)", is no gap but a choice of texts, joined to
  // the units on either side. A "^" at the start anchors the first text
  // there when nothing stands between them. Nothing for a pattern with
  // an alternative outside a group, with "(?" or "(*" anywhere (options,
  // look-arounds, verbs: they change how the rest reads), with an escape it
  // does not know, or that requires no text this way: the engine reads
  // those (OfEngine).
  static std::optional<RequiredText> OfExpression(std::u16string_view pattern);

  // What the text of a stored filter tells, without the engine: OfWildcard
  // for the shape WildcardToPattern gives, OfExpression for other shapes.
  static std::optional<RequiredText> OfPatternText(std::u16string_view pattern);

  // What the engine's own analysis of a compiled pattern requires.
  static RequiredText OfEngine(const MatchPrerequisites& prerequisites);

  // False when `path` cannot hold a match. SearchVetoes asks only about
  // paths that hold a text of every place (LiteralAutomaton); this settles
  // their order and the length.
  bool MayMatch(std::u16string_view path) const;

  // One place of a match: a path holds one of these texts there. Most
  // places have one text; a group of plain alternatives gives several.
  using Choice = std::vector<WideString>;

  // The places in order, their texts with A to Z lowered; the first one
  // only at the path's start when at_start(); and the shortest length that
  // may match.
  const std::vector<Choice>& choices() const { return choices_; }
  bool at_start() const { return at_start_; }
  std::size_t min_length() const { return min_length_; }

 private:
  std::vector<Choice> choices_;
  bool at_start_ = false;
  std::size_t min_length_ = 0;
};

}  // namespace velmora

#endif  // VELMORA_SCAN_REQUIRED_TEXT_H_
