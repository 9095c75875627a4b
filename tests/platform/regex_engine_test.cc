#include "platform/regex_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(CompiledPatternTest, TellsALimitFromAMiss) {
  const std::u16string stars_text = u"x******" + std::u16string(41, u'y');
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompiledPattern pattern = CompiledPattern::Compile(c.pattern);
    EXPECT_EQ(pattern.SearchWithOutcome(c.subject), c.outcome);
    // Velmora's own answer: only a match is a match.
    EXPECT_EQ(pattern.Search(c.subject), c.outcome == SearchOutcome::kMatch);
  }
}

}  // namespace
}  // namespace velmora
