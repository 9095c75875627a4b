// WildcardToPattern over arbitrary lines.
//
// The input is UTF-16 (see Utf16FromBytes); the first unit 0xFFFF splits it
// into the wildcard line and a path to search.
#include <cstdint>
#include <utility>

#include "config/filter_list.h"
#include "fuzz_support.h"
#include "platform/regex_engine.h"
#include "platform/wildcard_pattern.h"
#include "scan/veto.h"

namespace velmora {

using fuzz::EngineGivesUp;
namespace {

char16_t FoldAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit | 0x20)
                                      : unit;
}

// A line without wildcards is a literal: it is found in a path exactly when
// the path contains it with only the letters A to Z compared without case.
bool ContainsIgnoringAsciiCase(const WideString& path, const WideString& line) {
  if (line.size() > path.size()) return false;
  for (std::size_t at = 0; at + line.size() <= path.size(); ++at) {
    std::size_t i = 0;
    while (i < line.size() && FoldAscii(path[at + i]) == FoldAscii(line[i]))
      ++i;
    if (i == line.size()) return true;
  }
  return false;
}

// The stretches of `line` between "*" and "?", and the number of "?".
WildcardRuns StretchesOf(const WideString& line) {
  WildcardRuns stretches;
  WideString run;
  for (const char16_t unit : line) {
    if (unit != u'*' && unit != u'?') {
      run.push_back(unit);
      continue;
    }
    if (!run.empty()) stretches.runs.push_back(std::exchange(run, {}));
    if (unit == u'?') ++stretches.one_unit_gaps;
  }
  if (!run.empty()) stretches.runs.push_back(run);
  return stretches;
}

WideString SwapAsciiCase(WideString text) {
  for (char16_t& unit : text) {
    if ((unit | 0x20) >= u'a' && (unit | 0x20) <= u'z') unit ^= 0x20;
  }
  return text;
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace velmora;
  const WideString input = fuzz::Utf16FromBytes(data, size);
  const auto [line, path] = fuzz::SplitAtFFFF(input);

  const WideString pattern = WildcardToPattern(line);
  // Whatever the line holds, its translation is a valid expression.
  FUZZ_CHECK(CompiledPattern::Compile(pattern).ok());
  // And it reads back as the line's stretches between the wildcards, which
  // is all the veto search's text test knows of it.
  FUZZ_CHECK(ReadWildcardPattern(pattern) == StretchesOf(line));
  if (line.empty()) {
    // An empty line stays empty, and an empty filter matches nothing.
    FUZZ_CHECK(pattern.empty());
    return 0;
  }
  // A line matches itself: "*" and "?" cover their own character. A run of
  // stars can make the engine give up first, even on the line's own text;
  // that is the only way to miss.
  FUZZ_CHECK(PathMatchesFilter(line, pattern) || EngineGivesUp(line, pattern));

  if (line.find_first_of(u"*?") == WideString::npos) {
    // Without wildcards the pattern is a literal, which the engine never
    // gives up on. The line is found, in any case of A to Z, inside a
    // longer path, and the engine agrees with a plain substring search.
    FUZZ_CHECK(PathMatchesFilter(path + SwapAsciiCase(line) + path, pattern));
    FUZZ_CHECK(PathMatchesFilter(path, pattern) ==
               ContainsIgnoringAsciiCase(path, line));
  }
  return 0;
}
