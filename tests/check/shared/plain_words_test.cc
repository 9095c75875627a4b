#include "tools/check/shared/plain_words.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmora::check
