#include "platform/wildcard_pattern.h"

#include <utility>

#include "platform/regex_engine.h"

namespace velmora {
namespace {

enum class Gap { kOneUnit, kAnyUnits };

// Each wildcard and how a pattern writes it; the longer spelling first, as
// a reader must try it first.
struct GapSpelling {
  char16_t wildcard;
  std::u16string_view pattern;
  Gap gap;
};
constexpr GapSpelling kGaps[] = {
    {u'*', u".*", Gap::kAnyUnits},
    {u'?', u".", Gap::kOneUnit},
};

constexpr char16_t kEscape = u'\\';

bool IsSpecial(char16_t unit) {
  return kPatternSpecials.find(unit) != std::u16string_view::npos;
}

const GapSpelling* GapOfWildcard(char16_t unit) {
  for (const GapSpelling& spelling : kGaps) {
    if (spelling.wildcard == unit) return &spelling;
  }
  return nullptr;
}

const GapSpelling* GapInPattern(std::u16string_view pattern, std::size_t at) {
  for (const GapSpelling& spelling : kGaps) {
    if (pattern.substr(at).starts_with(spelling.pattern)) return &spelling;
  }
  return nullptr;
}

}  // namespace

WideString WildcardToPattern(WideString line) {
  if (line.find_first_of(kPatternSpecials) == WideString::npos) return line;
  // Built anew rather than edited in place: inserting into the line would
  // move its tail once per special character, which a long line full of
  // dots turns into hours.
  WideString pattern;
  pattern.reserve(line.size() + line.size() / 2);
  for (const char16_t unit : line) {
    if (const GapSpelling* gap = GapOfWildcard(unit)) {
      pattern += gap->pattern;
      continue;
    }
    if (IsSpecial(unit)) pattern += kEscape;
    pattern += unit;
  }
  return pattern;
}

std::optional<WildcardRuns> ReadWildcardPattern(std::u16string_view pattern) {
  WildcardRuns read;
  WideString run;
  auto close_run = [&read, &run] {
    if (!run.empty()) read.runs.push_back(std::exchange(run, {}));
  };
  for (std::size_t i = 0; i < pattern.size();) {
    if (const GapSpelling* gap = GapInPattern(pattern, i)) {
      close_run();
      if (gap->gap == Gap::kOneUnit) ++read.one_unit_gaps;
      i += gap->pattern.size();
      continue;
    }
    char16_t unit = pattern[i++];
    if (unit == kEscape) {
      if (i == pattern.size() || !IsSpecial(pattern[i])) return std::nullopt;
      unit = pattern[i++];
    } else if (IsSpecial(unit)) {
      return std::nullopt;
    }
    run.push_back(unit);
  }
  close_run();
  return read;
}

}  // namespace velmora
