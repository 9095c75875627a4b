#include "tools/check/report_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/check/json_reader.h"
#include "tests/check/report_fixture.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

class ReportJsonTest : public ReportFixture {};

TEST_F(ReportJsonTest, JsonCarriesTheFactsAndParsesBack) {
  const CheckReport report = Gather(
      "[ filters ]\n[filters]\nplayer.exe\nregexp: (\n*\nplayer.exe\n",
      {u"C:\\Apps\\player.exe", u"C:\\Apps\\caf\u00e9.exe"}, /*all=*/true);
  const JsonValue json = JsonReader::Parse(FormatJson(report));

  const JsonValue& config = json["config"];
  EXPECT_EQ(config["path"].string, "C:\\Velmora\\Velmora.ini");
  EXPECT_TRUE(config["read"].boolean);
  EXPECT_TRUE(config["problem"].is_null());
  EXPECT_EQ(config["encoding"].string, "ansi");
  EXPECT_EQ(config["size"].number, 56);
  EXPECT_EQ(config["lines"].number, 6);
  EXPECT_TRUE(config["filters_section"].boolean);

  const JsonValue& filters = json["filters"];
  ASSERT_EQ(filters.array.size(), 4u);
  EXPECT_EQ(filters[0]["line"].number, 3);
  EXPECT_EQ(filters[0]["text"].string, "player.exe");
  EXPECT_EQ(filters[0]["kind"].string, "wildcard");
  EXPECT_EQ(filters[0]["pattern"].string, "player\\.exe");
  EXPECT_TRUE(filters[0]["compile_error"].is_null());
  EXPECT_EQ(filters[1]["kind"].string, "regexp");
  EXPECT_FALSE(filters[1]["compiles"].boolean);
  EXPECT_THAT(filters[1]["compile_error"]["message"].string,
              HasSubstr("missing closing parenthesis"));
  EXPECT_EQ(filters[1]["compile_error"]["offset"].number, 1);
  EXPECT_TRUE(filters[2]["matches_empty"].boolean);
  EXPECT_TRUE(filters[2]["matches_velmora"].boolean);
  EXPECT_EQ(filters[3]["same_as_line"].number, 3);

  ASSERT_EQ(json["notes"].array.size(), 1u);
  EXPECT_EQ(json["notes"][0]["kind"].string, "spaced_filters_header");
  EXPECT_EQ(json["notes"][0]["line"].number, 1);
  EXPECT_EQ(json["notes"][0]["text"].string, "[ filters ]");

  EXPECT_EQ(json["velmora_path"].string, "C:\\Velmora\\velmora");
  const JsonValue& processes = json["processes"];
  EXPECT_EQ(processes["source"].string, "running");
  EXPECT_EQ(processes["listed"].number, 2);
  EXPECT_TRUE(processes["velmora_added"].boolean);
  ASSERT_EQ(processes["paths"].array.size(), 3u);
  EXPECT_EQ(processes["paths"][1].string, "C:\\Apps\\player.exe");
  EXPECT_EQ(processes["paths"][0].string, "C:\\Apps\\caf\xC3\xA9.exe");

  const JsonValue& decision = json["decision"];
  EXPECT_TRUE(decision["request"].is_null());
  EXPECT_EQ(decision["filters"].number, 3);
  // ".*" sorts before "player\.exe" and matches the first path.
  EXPECT_EQ(decision["veto"]["path"].string, "C:\\Apps\\caf\xC3\xA9.exe");
  EXPECT_EQ(decision["veto"]["filter"].string, ".*");
  EXPECT_EQ(decision["veto"]["line"].number, 5);
  EXPECT_EQ(decision["matches"].array.size(), 4u);
}

TEST_F(ReportJsonTest, JsonOfAFileNotReadAndARequest) {
  const JsonValue json = JsonReader::Parse(FormatJson(
      Gather("[f", {u"C:\\Apps\\player.exe"}, /*all=*/false, u"-hibernate")));
  EXPECT_FALSE(json["config"]["read"].boolean);
  EXPECT_EQ(json["config"]["problem"].string, "too_small");
  EXPECT_EQ(json["config"]["size"].number, 2);
  EXPECT_TRUE(json["config"]["encoding"].is_null());
  EXPECT_EQ(json["decision"]["request"].string, "hibernate");
  EXPECT_EQ(json["decision"]["arguments"].string, "-hibernate");
  EXPECT_TRUE(json["decision"]["veto"].is_null());
  EXPECT_TRUE(json["decision"]["matches"].is_null());
}

}  // namespace
}  // namespace velmora::check
