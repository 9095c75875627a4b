#include "tools/check/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/types.h"
#include "tests/check/json_reader.h"

namespace velmora::check {
namespace {

using velmora::testing::JsonReader;

TEST(JsonStringTest, EscapesWhatJsonRequires) {
  struct Case {
    WideString text;
    std::string expected;
  };
  const Case cases[] = {
      {u"", "\"\""},
      {u"C:\\a \"b\"", "\"C:\\\\a \\\"b\\\"\""},
      {u"\t\r\n\x01", "\"\\t\\r\\n\\u0001\""},
      {u"caf\u00e9 \u4e2d", "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
      {u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
      {u"a\xD800z", "\"a\\ud800z\""},  // a lone surrogate is kept
      {u"\xDC00", "\"\\udc00\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(JsonString(c.text), c.expected);
    // And it reads back as one JSON value.
    EXPECT_NO_THROW(JsonReader::Parse(JsonString(c.text)));
  }
}

}  // namespace
}  // namespace velmora::check
