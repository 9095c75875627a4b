#include "config/load_configuration.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace velmora {
namespace {

using namespace std::string_literals;

constexpr char16_t kConfigPath[] = u"C:\\Program Files\\Velmora\\Velmora.ini";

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

TEST(WildcardToPatternTest, Table) {
  struct Case {
    WideString line;
    WideString expected;
  };
  const Case cases[] = {
      {u"notepad.exe", u"notepad\\.exe"},
      {u"*.exe", u".*\\.exe"},
      {u"setup?.exe", u"setup.\\.exe"},
      {u"C:\\Games\\*", u"C:\\\\Games\\\\.*"},
      {u"*(x86)*", u".*\\(x86\\).*"},
      {u"a+b[1]{2}^$|", u"a\\+b\\[1\\]\\{2\\}\\^\\$\\|"},
      {u"vlc", u"vlc"},
      {u"**??", u".*.*.."},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    EXPECT_EQ(WildcardToPattern(c.line), c.expected);
  }
}

class LoadConfigurationTest : public ::testing::Test {
 protected:
  FilterSet Load(const std::string& bytes) {
    platform_.files[kConfigPath].bytes = bytes;
    guard_.LoadConfiguration(platform_);
    EXPECT_TRUE(platform_.AllHandlesClosed());
    return guard_.filters;
  }

  FakePlatform platform_;
  SuspendGuard guard_;
};

TEST_F(LoadConfigurationTest, LineSyntax) {
  struct Case {
    const char* name;
    std::string text;
    FilterSet expected;
  };
  const Case cases[] = {
      {"typical",
       "[filters]\r\nnotepad.exe\r\n*\\games\\*\r\n",
       {u"notepad\\.exe", u".*\\\\games\\\\.*"}},
      {"header case", "[FILTERS]\na\n", {u"a"}},
      {"header mixed case", "[Filters]\na\n", {u"a"}},
      {"blanks inside brackets name another section", "[ filters ]\na\n", {}},
      {"lines before the header are ignored",
       "x\n[other]\ny\n[filters]\nz\n",
       {u"z"}},
      {"second filters header ends the parse",
       "[filters]\na\n[filters]\nb\n",
       {u"a"}},
      {"any header ends the parse",
       "[filters]\na\n[x]\n[filters]\nb\n",
       {u"a"}},
      {"empty header passed over before", "[]\n[filters]\na\n", {u"a"}},
      {"empty header ends the section", "[filters]\na\n[]\nb\n", {u"a"}},
      {"unclosed bracket is a wildcard", "[filters]\n[abc\n", {u"\\[abc"}},
      {"comments", "[filters]\n# a\n  ; b\n#c\nd\n", {u"d"}},
      {"comment sign after text belongs to it",
       "[filters]\n*.exe # c\n",
       {u".*\\.exe # c"}},
      {"regexp prefix", "[filters]\nREGEXP:  x  \n", {u"x"}},
      {"regexp keeps its case",
       "[filters]\nRegexp:  ^c:\\\\tools\\\\[A-z]+$\n",
       {u"^c:\\\\tools\\\\[A-z]+$"}},
      {"regexp alone is a wildcard", "[filters]\nregexp:\n", {u"regexp:"}},
      {"regexp alone with blanks at the end of text",
       "[filters]\nregexp:  ",
       {}},
      {"trimmed to the bare prefix, a wildcard",
       "[filters]\nregexp: \t\nb\n",
       {u"b", u"regexp:"}},
      {"duplicates", "[filters]\na.b\nregexp:a\\.b\na.b\n", {u"a\\.b"}},
      {"CR only", "[filters]\ra\rb\r", {u"a", u"b"}},
      {"LF only", "[filters]\na\nb\n", {u"a", u"b"}},
      {"blank lines and lines of blanks",
       "\n\n[filters]\n \t \n\r\n  a  \n",
       {u"a"}},
      {"last line keeps trailing blanks", "[filters]\na\nb  ", {u"a", u"b  "}},
      {"last line with break is trimmed", "[filters]\na\nb  \n", {u"a", u"b"}},
      {"single line is never a filter", "[filters]", {}},
      {"no filters section", "[other]\na\nb\n", {}},
      {"second byte-order mark hides the header",
       "\xEF\xBB\xBF\xEF\xBB\xBF[filters]\na\n",
       {}},
      {"only A to Z are lowered", "\xEF\xBB\xBF[F\xC4\xB0LTERS]\na\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.text), c.expected);
  }
}

TEST_F(LoadConfigurationTest, SameFiltersInEveryEncoding) {
  const FilterSet expected = {u"a\u00E9", u"b"};
  EXPECT_EQ(Load("\xEF\xBB\xBF[filters]\r\na\xC3\xA9\r\nb\r\n"), expected);
  EXPECT_EQ(Load("\xFF\xFE[\0f\0i\0l\0t\0e\0r\0s\0]\0\n\0a\0\xE9\0\n\0b\0"s),
            expected);
  EXPECT_EQ(Load("\xFE\xFF\0[\0f\0i\0l\0t\0e\0r\0s\0]\0\n\0a\0\xE9\0\n\0b"s),
            expected);
}

TEST_F(LoadConfigurationTest, StartsAfreshAndReadsTheOptionOnEveryPath) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"no file", std::nullopt},
      {"text runs out", "[filters]\na\n"},
      {"header ends the parse", "[filters]\na\n[x]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.command_line = u"Velmora.exe -h";
    if (c.text) platform.files[kConfigPath].bytes = *c.text;
    SuspendGuard guard;
    guard.filters = {u"stale"};
    guard.LoadConfiguration(platform);
    EXPECT_TRUE(guard.hibernate);
    EXPECT_EQ(guard.filters.count(u"stale"), 0u);
    // A second call gives the same result as the first.
    const FilterSet first = guard.filters;
    platform.command_line = u"Velmora.exe";
    guard.LoadConfiguration(platform);
    EXPECT_EQ(guard.filters, first);
    EXPECT_FALSE(guard.hibernate);
  }
}

}  // namespace
}  // namespace velmora
