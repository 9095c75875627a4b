#include "tools/check/shared/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/types.h"
#include "tests/check/shared/json_reader.h"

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

// Commas between values at every depth, none after a key or an opening
// bracket, and null in place of each value that is not there.
TEST(JsonWriterTest, SeparatesValuesAndWritesNullForMissingOnes) {
  JsonWriter json;
  json.BeginObject();
  json.String("path", u"C:\\a");
  json.BeginArray("empty");
  json.EndArray();
  json.BeginArray("list");
  json.String(u"x");
  json.BeginObject();
  json.Bool("on", true);
  json.Unsigned("n", 7);
  json.EndObject();
  json.Null();
  json.EndArray();
  json.UnsignedOrNull("size", false, 3);
  json.UnsignedOrNull("line", true, 3);
  json.TextOrNull("problem", false, "missing");
  json.TextOrNull("kind", true, "caf\xC3\xA9");
  json.StringOrNull("left_out", true, u"\xD800");
  json.OrNull("veto", false, [&] { json.BeginObject(); });
  json.OrNull("matches", true, [&] {
    json.BeginArray();
    json.EndArray();
  });
  json.EndObject();
  const std::string text = json.Take();
  EXPECT_EQ(text,
            "{\"path\":\"C:\\\\a\",\"empty\":[],\"list\":[\"x\",{\"on\":true,"
            "\"n\":7},null],\"size\":null,\"line\":3,\"problem\":null,"
            "\"kind\":\"caf\xC3\xA9\",\"left_out\":\"\\ud800\",\"veto\":null,"
            "\"matches\":[]}\n");
  EXPECT_NO_THROW(JsonReader::Parse(text));
}

}  // namespace
}  // namespace velmora::check
