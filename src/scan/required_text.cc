#include "scan/required_text.h"

#include <utility>

#include "platform/wildcard_pattern.h"

namespace velmora {
namespace {

char16_t Lower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20)
                                      : unit;
}

// The first place at or after `from` where `text`, whose letters A to Z are
// lowered, stands in `path`, whose letters are compared as lowered.
std::size_t FindLowered(std::u16string_view path, std::u16string_view text,
                        std::size_t from) {
  if (text.size() > path.size()) return std::u16string_view::npos;
  const std::size_t last = path.size() - text.size();
  for (std::size_t at = from; at <= last; ++at) {
    std::size_t i = 0;
    while (i < text.size() && Lower(path[at + i]) == text[i]) ++i;
    if (i == text.size()) return at;
  }
  return std::u16string_view::npos;
}

}  // namespace

std::optional<RequiredText> RequiredText::OfWildcard(
    std::u16string_view pattern) {
  std::optional<WildcardRuns> wildcard = ReadWildcardPattern(pattern);
  if (!wildcard) return std::nullopt;
  // "." takes one unit (not a line break), ".*" any run of them: for the
  // texts on either side, both are a gap of some length.
  RequiredText required;
  required.min_length_ = wildcard->one_unit_gaps;
  for (WideString& text : wildcard->runs) {
    // Without the engine's UTF and Unicode options, ignoring case folds A
    // to Z and nothing else; every other unit matches only itself.
    for (char16_t& unit : text) unit = Lower(unit);
    required.min_length_ += text.size();
    required.texts_.push_back(std::move(text));
  }
  return required;
}

RequiredText RequiredText::OfEngine(const MatchPrerequisites& prerequisites) {
  // The engine looks for its first unit, then for its last one after it; a
  // letter is taken in either case, which requires no more than the engine
  // does whether or not the pattern ignores case there.
  RequiredText required;
  required.min_length_ = prerequisites.min_length;
  for (const auto& unit : {prerequisites.first_unit, prerequisites.last_unit}) {
    if (!unit) continue;
    required.texts_.emplace_back(1, Lower(*unit));
  }
  required.at_start_ = prerequisites.first_unit && prerequisites.anchored;
  return required;
}

bool RequiredText::MayMatch(std::u16string_view path) const {
  if (path.size() < min_length_) return false;
  // The earliest place of each text leaves the most room for the next.
  std::size_t from = 0;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const WideString& text = texts_[i];
    const std::u16string_view where =
        i == 0 && at_start_ ? path.substr(0, text.size()) : path;
    const std::size_t at = FindLowered(where, text, from);
    if (at == std::u16string_view::npos) return false;
    from = at + text.size();
  }
  return true;
}

}  // namespace velmora
