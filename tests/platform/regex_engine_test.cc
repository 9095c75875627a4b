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

}  // namespace
}  // namespace velmora
