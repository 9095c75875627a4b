#include "tools/check/shared/plain_words.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmora::check {
namespace {

TEST(PlainWordsTest, PluralAgreesWithTheCount) {
  struct Case {
    std::size_t n;
    const char* expected;
  } cases[] = {{0, "0 lines"},
               {1, "1 line"},
               {2, "2 lines"},
               {1000000, "1000000 lines"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Plural(c.n, "line", "lines"), c.expected);
  }
}

// Paths and filters reach the report as UTF-16: a letter outside the BMP
// comes as a surrogate pair and must leave as one UTF-8 sequence.
TEST(PlainWordsTest, QuotedTextIsUtf8) {
  EXPECT_EQ(Quoted(u"caf\u00e9 \U0001F600"),
            "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
  EXPECT_EQ(Quoted(u""), "\"\"");
}

// A time relative to now, to the minute from a minute on.
TEST(PlainWordsTest, RelativeTimeToTheMinute) {
  constexpr std::uint64_t kSec = 1000000;
  constexpr std::uint64_t kMin = 60 * kSec;
  constexpr std::uint64_t kNow = 1'800'000'000ULL * kSec;
  EXPECT_EQ(RelativeTime(kNow + 59 * kSec, kNow), "in 59 s");
  EXPECT_EQ(RelativeTime(kNow - 65 * kMin - 59 * kSec, kNow), "1 h 5 min ago");
}

}  // namespace
}  // namespace velmora::check
