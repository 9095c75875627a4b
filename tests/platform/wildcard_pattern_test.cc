#include "platform/wildcard_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

std::string Narrow(const WideString& text) {
  return std::string(text.begin(), text.end());
}

// Each line's pattern, and what reading that pattern back gives: the line's
// stretches between "*" and "?", and how many "?" it holds. Both directions
// from one table, so that neither can change alone.
TEST(WildcardPatternTest, EachLineTranslatesAndReadsBack) {
  struct Case {
    WideString line;
    WideString pattern;
    std::vector<WideString> runs;
    std::size_t one_unit_gaps;
  };
  const Case cases[] = {
      {u"notepad.exe", u"notepad\\.exe", {u"notepad.exe"}, 0},
      {u"*.exe", u".*\\.exe", {u".exe"}, 0},
      {u"setup?.exe", u"setup.\\.exe", {u"setup", u".exe"}, 1},
      {u"C:\\Games\\*", u"C:\\\\Games\\\\.*", {u"C:\\Games\\"}, 0},
      {u"*(x86)*", u".*\\(x86\\).*", {u"(x86)"}, 0},
      {u"a+b[1]{2}^$|", u"a\\+b\\[1\\]\\{2\\}\\^\\$\\|", {u"a+b[1]{2}^$|"}, 0},
      {u"VLC", u"VLC", {u"VLC"}, 0},
      {u"a b#c", u"a b#c", {u"a b#c"}, 0},
      {u"**??", u".*.*..", {}, 2},
      {u"?*a", u"..*a", {u"a"}, 1},
      {u"", u"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const WideString pattern = WildcardToPattern(c.line);
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(ReadWildcardPattern(pattern),
              (WildcardRuns{c.runs, c.one_unit_gaps}));
  }
}

// Only the shape the translation writes is read; what the engine could read
// otherwise is left to it.
TEST(WildcardPatternTest, OtherShapesAreNotRead) {
  const WideString patterns[] = {
      u"\\.*",  // an escaped dot, repeated: not ".*"
      u".*?",  u".+",  u"a{2}",    u"^a",  u"a$", u"(a)", u"[a]",
      u"a|b",  u"\\d", u"\\Q*\\E", u"a\\", u"*a", u"?",   u"(*UTF)a"};
  for (const WideString& pattern : patterns) {
    SCOPED_TRACE(Narrow(pattern));
    EXPECT_FALSE(ReadWildcardPattern(pattern).has_value());
  }
}

}  // namespace
}  // namespace velmora
