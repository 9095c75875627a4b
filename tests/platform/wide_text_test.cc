#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TrimBlanksTest, Table) {
  struct Case {
    const char* name;
    WideString text;
    TrimMode mode;
    WideString expected;
  };
  const Case cases[] = {
      {"empty", u"", kTrimBoth, u""},
      {"left", u" \t\r\na b \n", kTrimLeft, u"a b \n"},
      {"right", u" a b\t\r\n ", kTrimRight, u" a b"},
      {"both", u"\r\n a \t", kTrimBoth, u"a"},
      {"all blanks", u" \t\r\n", kTrimBoth, u""},
      {"all blanks left", u" \t", kTrimLeft, u""},
      {"all blanks right", u" \t", kTrimRight, u""},
      {"other spaces are not blanks", u"\u00A0\v\f\uFEFFa\u00A0", kTrimBoth,
       u"\u00A0\v\f\uFEFFa\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WideString text = c.text;
    EXPECT_EQ(&TrimBlanks(text, c.mode), &text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(LowerAsciiLettersTest, OnlyAToZ) {
  WideString text = u"AZaz@[`{\u00C9\u0130\uFF21";
  LowerAsciiLetters(text);
  EXPECT_EQ(text, u"azaz@[`{\u00C9\u0130\uFF21");
}

}  // namespace
}  // namespace velmora
