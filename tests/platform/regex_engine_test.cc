#include "platform/regex_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(CompiledPatternTest, TellsALimitFromAMiss) {
  const std::u16string stars_text = u"x******" + std::u16string(41, u'y');
  const std::u16string long_miss = std::u16string(1000, u'a') + u"dc";
  struct Case {
    const char* name;
    std::u16string pattern;
    std::u16string subject;
    SearchOutcome outcome;
  };
  const Case cases[] = {
      {"match", u"VLC", u"/usr/bin/vlc", SearchOutcome::kMatch},
      {"empty match", u"", u"", SearchOutcome::kMatch},
      {"miss", u"mpv", u"/usr/bin/vlc", SearchOutcome::kNoMatch},
      {"not compiled", u"(", u"(", SearchOutcome::kNoMatch},
      // Six stars backtrack through far more splits than the engine allows.
      {"match limit", u"x.*.*.*.*.*.*" + std::u16string(41, u'y'), stars_text,
       SearchOutcome::kMatchLimit},
      // A pattern may lower the engine's limits for itself: each repetition
      // of the group nests one level deeper and keeps one more frame.
      {"depth limit", u"(*LIMIT_DEPTH=10)^(a|b)*c", long_miss,
       SearchOutcome::kDepthLimit},
      {"heap limit", u"(*LIMIT_HEAP=1)^(a|b)*c", long_miss,
       SearchOutcome::kHeapLimit},
      {"within the limits", u"(*LIMIT_DEPTH=10000)^(a|b)*c", u"abac",
       SearchOutcome::kMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledPattern pattern = CompiledPattern::Compile(c.pattern);
    EXPECT_EQ(pattern.SearchWithOutcome(c.subject), c.outcome);
    // Velmora's own answer: only a match is a match.
    EXPECT_EQ(pattern.Search(c.subject), c.outcome == SearchOutcome::kMatch);
  }
}

// A refused pattern says why and where the engine gave up, in code units;
// an accepted one leaves the error as it was.
TEST(CompiledPatternTest, CompileErrorNamesTheOffset) {
  struct Case {
    std::u16string pattern;
    std::size_t offset;
    const char* message;
  };
  const Case cases[] = {
      {u"ab(", 3, "missing closing parenthesis"},
      {u"a)b", 1, "unmatched closing parenthesis"},
      // A character outside the BMP is two units before the class.
      {u"\U0001F600[z-a]", 5, "range out of order in character class"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RegexCompileError error;
    EXPECT_FALSE(CompiledPattern::Compile(c.pattern, &error).ok());
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(RegexErrorMessage(error.code), c.message);
  }
  RegexCompileError untouched{7, 9};
  EXPECT_TRUE(CompiledPattern::Compile(u"a(b)", &untouched).ok());
  EXPECT_EQ(untouched.code, 7);
  EXPECT_EQ(untouched.offset, 9u);
}

// What the engine says every match needs is what it checks before a search:
// a unit to start with, a later unit, a shortest length, and whether only
// position 0 can start a match.
TEST(CompiledPatternTest, PrerequisitesAreTheEnginesOwn) {
  struct Case {
    std::u16string pattern;
    bool anchored;
    int first;  // -1: none
    int last;   // -1: none
    std::size_t min_length;
  };
  const Case cases[] = {
      {u"abc", false, 'a', 'c', 3},
      {u"^/usr/.*", true, '/', -1, 5},
      {u"\\\\(obs64|obs32)\\.exe$", false, '\\', 'e', 10},
      // A first unit from a lookahead; alternatives share no unit.
      {u"(?=q)", false, 'q', -1, 1},
      {u"x|y", false, -1, -1, 1},
      {u"(rsync|borg)-backup", false, -1, 'p', 11},
      // As written: a letter may stand for both of its cases.
      {u"(?-i)Ab", false, 'A', 'b', 2},
      {u"\u00C9t\u00E9", false, 0xC9, 0xE9, 3},
      {u"$", false, -1, -1, 0},
      // The pattern turns the checks off, so nothing is known; nor is
      // anything of a pattern the engine refuses.
      {u"(*NO_START_OPT)abc", false, -1, -1, 0},
      {u"(", false, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    const MatchPrerequisites known =
        CompiledPattern::Compile(c.pattern).Prerequisites();
    EXPECT_EQ(known.anchored, c.anchored);
    EXPECT_EQ(known.first_unit ? *known.first_unit : -1, c.first);
    EXPECT_EQ(known.last_unit ? *known.last_unit : -1, c.last);
    EXPECT_EQ(known.min_length, c.min_length);
  }
}

}  // namespace
}  // namespace velmora
