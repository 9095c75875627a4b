#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(DecodeUtf8Test, Table) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       u"\u00E9\u20AC\U0001F600"},
      {"stray continuation",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"truncated sequence at the end", "a\xE2\x82", u"a\uFFFD"},
      {"truncated sequence before ascii",
       "\xE2\x82"
       "a",
       u"\uFFFDa"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xF5\xFF", u"\uFFFD\uFFFD"},
      {"zero byte is a character", "a\0b"s, u"a\0b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  }
}

TEST(EncodeUtf8Test, RoundTripsAndReplacesLoneSurrogates) {
  const std::u16string text = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(DecodeUtf8(EncodeUtf8(text)), text);
  EXPECT_EQ(EncodeUtf8(u"\xD800"
                       u"a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(EncodeUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

TEST(ConvertMultiByteTest, FollowsTheConverterContract) {
  const char input[] = "ab\0cd";
  // -1: through the first zero byte, which is counted.
  EXPECT_EQ(ConvertMultiByte(DecodeUtf8, input, -1, nullptr, 0), 3);
  char16_t out[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(ConvertMultiByte(DecodeUtf8, input, -1, out, 3), 3);
  EXPECT_EQ(std::u16string(out, 3), u"ab\0"s);
  // Too small a buffer fails.
  EXPECT_EQ(ConvertMultiByte(DecodeUtf8, input, -1, out, 2), 0);
  // An explicit length counts no terminator.
  EXPECT_EQ(ConvertMultiByte(DecodeLatin1, "\xE9", 1, nullptr, 0), 1);
  EXPECT_EQ(ConvertMultiByte(DecodeUtf8, nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(ConvertMultiByte(DecodeUtf8, input, 0, nullptr, 0), 0);
}

}  // namespace
}  // namespace velmora
