#include "scan/required_text.h"

#include <algorithm>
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

bool IsAsciiAlphanumeric(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'A' && unit <= u'Z');
}

constexpr std::size_t kUnread = std::u16string_view::npos;

// Past the class that opens at `at` ("["), or kUnread for one this reader
// does not follow: no closing bracket, "\Q" or "\E" inside, "[:" without
// its ":]".
std::size_t PastClass(std::u16string_view pattern, std::size_t at) {
  std::size_t i = at + 1;
  if (i < pattern.size() && pattern[i] == u'^') ++i;
  if (i < pattern.size() && pattern[i] == u']') ++i;  // the first is a unit
  while (i < pattern.size()) {
    const char16_t unit = pattern[i];
    if (unit == u']') return i + 1;
    if (unit == u'\\') {
      if (i + 1 >= pattern.size()) return kUnread;
      if (pattern[i + 1] == u'Q' || pattern[i + 1] == u'E') return kUnread;
      i += 2;
      continue;
    }
    if (unit == u'[' && i + 1 < pattern.size() &&
        (pattern[i + 1] == u':' || pattern[i + 1] == u'.' ||
         pattern[i + 1] == u'=')) {
      const char16_t close[] = {pattern[i + 1], u']'};
      const std::size_t end =
          pattern.find(std::u16string_view(close, 2), i + 2);
      if (end == kUnread) return kUnread;
      i = end + 2;
      continue;
    }
    ++i;
  }
  return kUnread;
}

// Past the group that opens at `at` ("("), groups and classes inside it
// followed, or kUnread as for PastClass, or for "(?" or "(*" inside.
std::size_t PastGroup(std::u16string_view pattern, std::size_t at) {
  std::size_t depth = 0;
  std::size_t i = at;
  while (i < pattern.size()) {
    const char16_t unit = pattern[i];
    if (unit == u'\\') {
      if (i + 1 >= pattern.size()) return kUnread;
      if (pattern[i + 1] == u'Q' || pattern[i + 1] == u'E') return kUnread;
      i += 2;
    } else if (unit == u'[') {
      i = PastClass(pattern, i);
      if (i == kUnread) return kUnread;
    } else if (unit == u'(') {
      if (i + 1 < pattern.size() &&
          (pattern[i + 1] == u'?' || pattern[i + 1] == u'*')) {
        return kUnread;
      }
      ++depth;
      ++i;
    } else if (unit == u')') {
      ++i;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return kUnread;
}

// Past a quantifier at `at` ("*", "+", "?", "{n}", "{n,}", "{n,m}", and a
// lazy "?" or possessive "+" after it); `at` itself when there is none;
// kUnread for a "{" that is not a quantifier (the engine reads it as a
// unit, this reader does not).
std::size_t PastQuantifier(std::u16string_view pattern, std::size_t at) {
  if (at >= pattern.size()) return at;
  std::size_t i = at;
  const char16_t unit = pattern[i];
  if (unit == u'*' || unit == u'+' || unit == u'?') {
    ++i;
  } else if (unit == u'{') {
    ++i;
    const std::size_t digits = i;
    while (i < pattern.size() && pattern[i] >= u'0' && pattern[i] <= u'9') ++i;
    if (i == digits) return kUnread;
    if (i < pattern.size() && pattern[i] == u',') {
      ++i;
      while (i < pattern.size() && pattern[i] >= u'0' && pattern[i] <= u'9')
        ++i;
    }
    if (i >= pattern.size() || pattern[i] != u'}') return kUnread;
    ++i;
  } else {
    return at;
  }
  if (i < pattern.size() && (pattern[i] == u'?' || pattern[i] == u'+')) ++i;
  return i;
}

// The alternatives of the group between `at` ("(") and `end` (past its
// ")") when each is plain: units that stand for themselves (escaped
// specials included), lowered; nothing otherwise.
std::optional<std::vector<WideString>> PlainAlternatives(
    std::u16string_view pattern, std::size_t at, std::size_t end) {
  std::vector<WideString> alternatives(1);
  for (std::size_t i = at + 1; i + 1 < end; ++i) {
    char16_t unit = pattern[i];
    if (unit == u'|') {
      alternatives.emplace_back();
      continue;
    }
    if (unit == u'\\') {
      unit = pattern[++i];
      if (unit >= 0x80 || IsAsciiAlphanumeric(unit)) return std::nullopt;
    } else if (std::u16string_view(u".[]()^$*+?{").find(unit) != kUnread) {
      return std::nullopt;
    }
    alternatives.back().push_back(Lower(unit));
  }
  return alternatives;
}

// Most texts one place may offer before it is taken as a gap.
constexpr std::size_t kMostChoices = 8;

}  // namespace

std::optional<RequiredText> RequiredText::OfExpression(
    std::u16string_view pattern) {
  // What one item of the pattern is: a unit that stands for itself, a
  // group of plain alternatives, one unit of some kind, anything of unknown
  // length, or no unit at all.
  enum class Item { kUnit, kChoice, kOneUnit, kAnyLength, kNoUnit };
  RequiredText required;
  // The texts the place being read may hold, each of the units since the
  // last gap: one, empty, until a group of alternatives makes more.
  Choice run(1);
  std::size_t i = 0;
  bool run_at_start = false;
  if (!pattern.empty() && pattern[0] == u'^') {
    run_at_start = true;
    i = 1;
  }
  auto end_run = [&required, &run, &run_at_start] {
    std::size_t shortest = run.front().size();
    for (const WideString& text : run)
      shortest = std::min(shortest, text.size());
    // An empty alternative requires nothing there.
    if (shortest > 0) {
      if (required.choices_.empty()) required.at_start_ = run_at_start;
      required.min_length_ += shortest;
      required.choices_.push_back(std::exchange(run, Choice(1)));
    } else {
      run.assign(1, WideString());
    }
    run_at_start = false;
  };
  while (i < pattern.size()) {
    const char16_t unit = pattern[i];
    Item item = Item::kUnit;
    char16_t literal = unit;
    std::size_t next = i + 1;
    switch (unit) {
      case u'\\': {
        if (i + 1 >= pattern.size()) return std::nullopt;
        const char16_t escaped = pattern[i + 1];
        next = i + 2;
        if (escaped >= 0x80) return std::nullopt;
        if (!IsAsciiAlphanumeric(escaped)) {
          literal = escaped;
        } else if (std::u16string_view(u"dDwWsShHvVN").find(escaped) !=
                   kUnread) {
          item = Item::kOneUnit;
        } else if (std::u16string_view(u"bBAzZG").find(escaped) != kUnread) {
          item = Item::kNoUnit;
        } else if (escaped == u'R') {
          item = Item::kAnyLength;
        } else {
          return std::nullopt;
        }
        break;
      }
      case u'.':
        item = Item::kOneUnit;
        break;
      case u'[':
        item = Item::kOneUnit;
        next = PastClass(pattern, i);
        break;
      case u'(':
        item = Item::kAnyLength;
        next = PastGroup(pattern, i);
        break;
      case u'$':
        item = Item::kNoUnit;
        break;
      case u')':
      case u'|':
      case u'^':
      case u'*':
      case u'+':
      case u'?':
      case u'{':
        return std::nullopt;
      default:
        break;
    }
    if (next == kUnread) return std::nullopt;
    std::optional<std::vector<WideString>> alternatives;
    if (unit == u'(') {
      alternatives = PlainAlternatives(pattern, i, next);
      if (alternatives && alternatives->size() * run.size() <= kMostChoices) {
        item = Item::kChoice;
      }
    }
    const std::size_t past = PastQuantifier(pattern, next);
    if (past == kUnread) return std::nullopt;
    if (past != next) {
      // A quantified item may be absent or repeated: a gap.
      if (item == Item::kNoUnit) return std::nullopt;
      end_run();
      i = past;
      continue;
    }
    if (item == Item::kUnit) {
      for (WideString& text : run) text.push_back(Lower(literal));
    } else if (item == Item::kChoice) {
      Choice joined;
      for (const WideString& before : run) {
        for (const WideString& alternative : *alternatives) {
          joined.push_back(before + alternative);
        }
      }
      run = std::move(joined);
    } else {
      end_run();
      if (item == Item::kOneUnit) ++required.min_length_;
    }
    i = next;
  }
  end_run();
  if (required.choices_.empty()) return std::nullopt;
  return required;
}

std::optional<RequiredText> RequiredText::OfPatternText(
    std::u16string_view pattern) {
  if (std::optional<RequiredText> wildcard = OfWildcard(pattern)) {
    return wildcard;
  }
  return OfExpression(pattern);
}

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
    required.choices_.push_back({std::move(text)});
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
    required.choices_.push_back({WideString(1, Lower(*unit))});
  }
  required.at_start_ = prerequisites.first_unit && prerequisites.anchored;
  return required;
}

bool RequiredText::MayMatch(std::u16string_view path) const {
  if (path.size() < min_length_) return false;
  // The place of each choice that ends first leaves the most room for the
  // next.
  std::size_t from = 0;
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    std::size_t end = std::u16string_view::npos;
    for (const WideString& text : choices_[i]) {
      const std::u16string_view where =
          i == 0 && at_start_ ? path.substr(0, text.size()) : path;
      const std::size_t at = FindLowered(where, text, from);
      if (at != std::u16string_view::npos) {
        end = std::min(end, at + text.size());
      }
    }
    if (end == std::u16string_view::npos) return false;
    from = end;
  }
  return true;
}

}  // namespace velmora
