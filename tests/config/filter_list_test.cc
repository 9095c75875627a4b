#include "config/filter_list.h"

#include <gtest/gtest.h>

#include "app/suspend_guard.h"
#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

using namespace std::string_literals;

constexpr char16_t kConfigPath[] = u"C:\\Program Files\\Velmora\\Velmora.ini";

TEST(LineNumberAtTest, CountsEachKindOfBreakOnce) {
  const WideString text = u"a\r\nb\nc\rd\n\ne";
  struct Case {
    std::size_t offset, line;
  };
  const Case cases[] = {{0, 1}, {1, 1},  {3, 2},  {5, 3}, {7, 4},
                        {9, 5}, {10, 6}, {11, 6}, {99, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(LineNumberAt(text, c.offset), c.line);
  }
}

// Counted forward in steps of any size, stopping anywhere (between the CR
// and the LF of a pair too), the numbers are those counted from the start.
TEST(LineCounterTest, StepsAgreeWithACountFromTheStart) {
  const WideString text = u"\r\na\r\n\rb\n\nc\r\r\n";
  for (std::size_t step = 1; step <= 4; ++step) {
    LineCounter counter(text);
    for (std::size_t offset = 0; offset <= text.size() + step; offset += step) {
      SCOPED_TRACE("step " + std::to_string(step) + ", offset " +
                   std::to_string(offset));
      EXPECT_EQ(counter.LineAt(offset), LineNumberAt(text, offset));
    }
  }
}

TEST(CountLinesTest, AFinalBreakOpensNoLine) {
  struct Case {
    WideString text;
    std::size_t lines;
  };
  const Case cases[] = {{u"", 0},       {u"a", 1},    {u"a\r\n", 1},
                        {u"a\r\nb", 2}, {u"\n\n", 2}, {u"a\r\rb\r", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(CountLines(c.text), c.lines);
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

// Records what the parse tells its observer.
class LineRecorder : public ConfigObserver {
 public:
  struct Line {
    std::size_t offset;
    WideString line;
    LineKind kind;
    WideString stored;
    bool inserted;
    bool operator==(const Line&) const = default;
  };
  void OnConfigPath(const WideString& p) override { path = p; }
  void OnText(const WideString& t) override { text = t; }
  void OnLine(const ConfigLine& l) override {
    lines.push_back({l.offset, l.text, l.kind, l.stored, l.inserted});
  }
  void OnArguments(const WideString& a, bool h) override {
    arguments = a;
    hibernate = h;
    ++argument_calls;
  }
  WideString path, text, arguments;
  std::vector<Line> lines;
  bool hibernate = false;
  int argument_calls = 0;
};

TEST_F(LoadConfigurationTest, ObserverSeesEveryLineAsTheParserTookIt) {
  using L = LineRecorder::Line;
  using K = LineKind;
  struct Case {
    const char* name;
    std::string text;
    std::vector<L> lines;
  };
  const Case cases[] = {
      {"every kind",
       "x\r\n[ filters ]\r\n[Filters]\r\n\r\n  # c\r\nregexp:  a \r\n"
       "regexp: \r\nb*\r\na\r\n[x]\r\nnever",
       {{0, u"x", K::kOutsideSection, u"", false},
        {3, u"[ filters ]", K::kOtherHeader, u"", false},
        {16, u"[Filters]", K::kFiltersHeader, u"", false},
        {31, u"# c", K::kComment, u"", false},
        {36, u"regexp:  a", K::kRegexFilter, u"a", true},
        {49, u"regexp:", K::kWildcardFilter, u"regexp:", true},
        {59, u"b*", K::kWildcardFilter, u"b.*", true},
        {63, u"a", K::kWildcardFilter, u"a", false},
        {66, u"[x]", K::kEndHeader, u"", false}}},
      {"last line untrimmed",
       "[filters]\nregexp:  ",
       {{0, u"[filters]", K::kFiltersHeader, u"", false},
        {10, u"regexp:  ", K::kEmptyRegex, u"", false}}},
      {"blank lines at the start",
       "\n\n[filters]\n",
       {{0, u"", K::kEmpty, u"", false},
        {2, u"[filters]", K::kFiltersHeader, u"", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.files[kConfigPath].bytes = c.text;
    LineRecorder recorder;
    guard_.LoadConfiguration(platform_, &recorder);
    EXPECT_EQ(recorder.path, kConfigPath);
    EXPECT_EQ(recorder.text.size(), c.text.size());
    EXPECT_EQ(recorder.lines, c.lines);
    // Each offset is where the line starts in the decoded text.
    for (const L& line : recorder.lines) {
      if (!line.line.empty()) {
        EXPECT_EQ(
            recorder.text.compare(line.offset, line.line.size(), line.line), 0);
      }
    }
    // The observer changes nothing.
    const FilterSet observed = guard_.filters;
    EXPECT_EQ(Load(c.text), observed);
  }
}

// What the companion reads instead of parsing the text again: numbers,
// header names, kept blanks, and the lines the parse never reaches.
TEST(ParseFilterListTest, ObserverGetsTheFactsOfEveryLine) {
  class Recorder : public ConfigObserver {
   public:
    void OnLine(const ConfigLine& l) override { lines.push_back(l); }
    void OnLineAfterSection(const ConfigLine& l) override {
      after.push_back(l);
    }
    std::vector<ConfigLine> lines, after;
  };
  const WideString text =
      u"\r\n[ Filters ]\r\r[FILTERS]\n\n  a  \r\n[End]\nb\n# c\n\n[x]\nd  ";
  Recorder recorder;
  const FilterSet filters = ParseFilterList(text, &recorder);
  EXPECT_EQ(filters, FilterSet{u"a"});
  // Without an observer the result is the same.
  EXPECT_EQ(ParseFilterList(text), filters);

  struct Expected {
    std::size_t number;
    LineKind kind;
    WideString header_name;
  };
  const Expected lines[] = {
      {1, LineKind::kEmpty, u""},
      {2, LineKind::kOtherHeader, u" filters "},
      {4, LineKind::kFiltersHeader, u"filters"},
      {6, LineKind::kWildcardFilter, u""},
      {7, LineKind::kEndHeader, u"end"},
  };
  ASSERT_EQ(recorder.lines.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.lines[i].number, lines[i].number);
    EXPECT_EQ(recorder.lines[i].number,
              LineNumberAt(text, recorder.lines[i].offset));
    EXPECT_EQ(recorder.lines[i].kind, lines[i].kind);
    EXPECT_EQ(recorder.lines[i].header_name, lines[i].header_name);
    EXPECT_FALSE(recorder.lines[i].kept_blanks);
  }

  const Expected after[] = {
      {8, LineKind::kAfterSection, u""},
      {9, LineKind::kComment, u""},
      {11, LineKind::kAfterSection, u"x"},
      {12, LineKind::kAfterSection, u""},
  };
  ASSERT_EQ(recorder.after.size(), std::size(after));
  for (std::size_t i = 0; i < std::size(after); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.after[i].number, after[i].number);
    EXPECT_EQ(recorder.after[i].kind, after[i].kind);
  }
  // The last line, with no break behind it, kept its blanks.
  EXPECT_EQ(recorder.after.back().text, u"d  ");
  EXPECT_TRUE(recorder.after.back().kept_blanks);
}

TEST(ParseFilterListTest, KeptBlanksOnlyOnAnUnbrokenLastFilterLine) {
  class Recorder : public ConfigObserver {
   public:
    void OnLine(const ConfigLine& l) override { last = l; }
    ConfigLine last;
  };
  struct Case {
    WideString text;
    bool kept_blanks;
  };
  const Case cases[] = {
      {u"[filters]\na  ", true},  {u"[filters]\na  \n", false},
      {u"[filters]\na", false},   {u"[filters]\n# c  ", false},
      {u"[filters]\n\ta", false}, {u"[filters]\nregexp: x ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    Recorder recorder;
    ParseFilterList(c.text, &recorder);
    EXPECT_EQ(recorder.last.kept_blanks, c.kept_blanks);
  }
}

TEST_F(LoadConfigurationTest, ObserverSeesTheArgumentsOnEveryPath) {
  platform_.command_line = u"\"C:\\Program Files\\Velmora\\Velmora.exe\" -h";
  for (const char* text : {"", "[filters]\na\n[end]\nb\n", "[filters]\na"}) {
    SCOPED_TRACE(text);
    platform_.files[kConfigPath].bytes = text;
    LineRecorder recorder;
    guard_.LoadConfiguration(platform_, &recorder);
    EXPECT_EQ(recorder.argument_calls, 1);
    EXPECT_EQ(recorder.arguments, u"-h");
    EXPECT_TRUE(recorder.hibernate);
  }
}

TEST(FindFilterLineTest, NamesTheLineThatStoredIt) {
  const WideString text =
      u"; x\n[filters]\nregexp: a\\.b\n\n  a.b  \n*.exe\n[end]\nvlc\n";
  struct Case {
    WideString pattern;
    std::size_t number;
    WideString text;
  };
  const Case cases[] = {
      {u"a\\.b", 3, u"regexp: a\\.b"},  // the first line that stored it
      {u".*\\.exe", 6, u"*.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    const std::optional<ConfigLine> line = FindFilterLine(text, c.pattern);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->number, c.number);
    EXPECT_EQ(line->text, c.text);
  }
  // Behind the section's end, or in no text at all.
  EXPECT_FALSE(FindFilterLine(text, u"vlc").has_value());
  EXPECT_FALSE(FindFilterLine(u"", u"a").has_value());
}

TEST_F(LoadConfigurationTest, LoadConfigurationFromReadsAnotherFileAlike) {
  const std::string text = "[filters]\nplayer.exe\nregexp: ^c:\\\\x\n";
  platform_.files[u"D:\\other.ini"].bytes = text;
  platform_.command_line = u"Velmora.exe -hibernate";
  guard_.filters = {u"stale"};
  LineRecorder recorder;
  guard_.LoadConfigurationFrom(platform_, u"D:\\other.ini", &recorder);
  EXPECT_EQ(recorder.path, u"D:\\other.ini");
  EXPECT_TRUE(guard_.hibernate);
  const FilterSet from_other = guard_.filters;
  EXPECT_EQ(from_other, (FilterSet{u"player\\.exe", u"^c:\\\\x"}));
  // The same bytes beside the executable give the same result.
  EXPECT_EQ(Load(text), from_other);
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

}  // namespace
}  // namespace velmora
