// Whole runs over the fake platform fed with inputs nobody should write:
// garbage, broken encodings, the largest accepted file, enormous lines,
// thousands of filters, and patterns built to defeat the engine. Each must
// end normally, close every handle, and give the decision stated here.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/suspend_guard.h"
#include "config/config_file.h"
#include "config/filter_list.h"
#include "platform/fake/fake_platform.h"
#include "platform/regex_engine.h"
#include "scan/veto.h"

namespace velmora {
namespace {

constexpr char16_t kConfigPath[] = u"C:\\Program Files\\Velmora\\Velmora.ini";

// Bytes that are never zero, CR or LF, so that they stay inside one line.
std::string Garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const char b = static_cast<char>(byte(random));
    if (b != '\r' && b != '\n') bytes.push_back(b);
  }
  return bytes;
}

std::string Utf16Le(const WideString& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string Utf16Be(const WideString& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// The longest path a process can contribute: 259 units.
WideString LongestPath() {
  WideString path = u"C:\\Program Files\\";
  while (path.size() < 251) path += u"abcdefgh\\"[path.size() % 9];
  path.resize(251);
  return path + u"\\app.exe";
}

struct Outcome {
  bool suspended = false;
  std::vector<DWORD> read_sizes;
};

// One whole run with `config` as Velmora.ini and `images` running.
Outcome RunWith(std::string config, const std::vector<WideString>& images) {
  FakePlatform platform;
  platform.files[kConfigPath].bytes = std::move(config);
  DWORD id = 4;
  for (const WideString& image : images) {
    platform.processes.push_back({id, image});
    id += 4;
  }
  EXPECT_EQ(Run(platform), 0);
  EXPECT_TRUE(platform.AllHandlesClosed());
  EXPECT_LE(platform.suspend_calls.size(), 1u);
  return {platform.suspend_calls.size() == 1, platform.read_sizes};
}

FilterSet Load(std::string config) {
  FakePlatform platform;
  platform.files[kConfigPath].bytes = std::move(config);
  SuspendGuard guard;
  guard.LoadConfiguration(platform);
  EXPECT_TRUE(platform.AllHandlesClosed());
  return guard.filters;
}

TEST(HostileInputTest, BrokenTextLoadsWhatItSpells) {
  struct Case {
    const char* name;
    std::string bytes;
    FilterSet expected;
  };
  const std::string garbage = Garbage(64 * 1024, 1);
  const Case cases[] = {
      {"garbage alone", garbage, {}},
      {"garbage around a section, cut at a zero byte",
       garbage + "\n[filters]\nvlc.exe\n" + std::string(1, '\0') + "\n" +
           "[filters]\nafter.exe\n" + garbage,
       {u"vlc\\.exe"}},
      // Each maximal ill-formed sequence is one U+FFFD.
      {"malformed UTF-8 behind its signature",
       "\xEF\xBB\xBF[filters]\n"
       "\xC3\x28.exe\n"       // lead byte without its continuation
       "\xED\xA0\x80x\n"      // an encoded surrogate
       "\xF4\x90\x80\x80y\n"  // above U+10FFFF
       "\xC0\xAFz\n"          // overlong
       "\xE2\x82\n",          // truncated at the line break
       {u"\uFFFD\\(\\.exe", u"\uFFFD\uFFFD\uFFFDx",
        u"\uFFFD\uFFFD\uFFFD\uFFFDy", u"\uFFFD\uFFFDz", u"\uFFFD"}},
      {"UTF-16 LE lone surrogates are kept as they are",
       "\xFF\xFE" + Utf16Le(u"[filters]\n\xD800"
                            u"a\n\xDC00\n\xDBFF\xDBFF?\n"),
       {u"\xD800"
        u"a",
        u"\xDC00", u"\xDBFF\xDBFF."}},
      {"UTF-16 BE lone surrogate, odd last byte paired with a zero",
       "\xFE\xFF" + Utf16Be(u"[filters]\n\xDFFF\nb") + "\x61",
       {u"\xDFFF", u"b\x6100"}},
      {"UTF-16 LE without a line break after the header",
       "\xFF\xFE" + Utf16Le(u"[filters]"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.bytes), c.expected);
  }
}

TEST(HostileInputTest, LoneSurrogateFilterVetoesItsOwnPath) {
  // Without UTF mode a lone surrogate is an ordinary unit to the engine.
  EXPECT_FALSE(RunWith("\xFF\xFE" + Utf16Le(u"[filters]\n*\xDC00*\n"),
                       {u"C:\\a.exe", u"C:\\x\xDC00.exe"})
                   .suspended);
}

TEST(HostileInputTest, LargestFileIsReadToItsLastLine) {
  // 16 filters of about a mebibyte each fill the largest accepted file; the
  // one on its very last line still counts.
  std::string file = "[filters]\n";
  const std::size_t line = (kMaxConfigBytes - file.size()) / 16;
  for (char letter = 'a'; letter < 'a' + 16; ++letter) {
    file += std::string(line - 1, letter) + "\n";
  }
  file += std::string(kMaxConfigBytes - file.size() - 5, ' ') + "z.ex";
  file += 'e';
  ASSERT_EQ(file.size(), kMaxConfigBytes);

  const FilterSet filters = Load(file);
  EXPECT_EQ(filters.size(), 17u);
  EXPECT_TRUE(filters.contains(u"z\\.exe"));
  EXPECT_TRUE(filters.contains(WideString(line - 1, u'p')));

  // The filter on the very last line still vetoes.
  EXPECT_FALSE(RunWith(file, {u"C:\\z.exe"}).suspended);

  // One byte more and nothing is read at all.
  const Outcome too_large = RunWith(file + "\n", {u"C:\\z.exe"});
  EXPECT_TRUE(too_large.suspended);
  EXPECT_TRUE(too_large.read_sizes.empty());
}

TEST(HostileInputTest, EnormousLines) {
  // A wildcard line of 300,000 units with a special character every 100,
  // and an expression of 360,001 units that would match any path holding an
  // "a" if the engine took it.
  WideString line;
  for (int i = 0; i < 3000; ++i) line += WideString(99, u'a') + u'.';
  std::string expression;
  for (int i = 0; i < 60'000; ++i) expression += "(?:x)?";
  expression += "a";
  std::string config = "[filters]\n# " + std::string(300'000, 'c') + "\n";
  for (char16_t unit : line) config.push_back(static_cast<char>(unit));
  config += "\nregexp: " + expression + "\nsmall.exe\n";

  const FilterSet filters = Load(config);
  ASSERT_EQ(filters.size(), 3u);
  WideString translated;  // every '.' escaped
  for (int i = 0; i < 3000; ++i) translated += WideString(99, u'a') + u"\\.";
  EXPECT_TRUE(filters.contains(translated));
  EXPECT_TRUE(
      filters.contains(WideString(expression.begin(), expression.end())));

  // Too large to compile, so it never vetoes; the small filter still does.
  EXPECT_TRUE(RunWith(config, {u"C:\\" + WideString(250, u'a')}).suspended);
  EXPECT_FALSE(RunWith(config, {u"C:\\" + WideString(250, u'a'),
                                u"C:\\Tools\\SMALL.EXE"})
                   .suspended);
}

TEST(HostileInputTest, ThousandsOfFilters) {
  std::string config = "[filters]\n";
  for (int i = 0; i < 5000; ++i) {
    config += "C:\\Games\\title" + std::to_string(i) + "\\*.exe\n";
    config += "regexp: ^d:\\\\tools\\\\t" + std::to_string(i) + "\\.exe$\n";
  }
  config += "C:\\Games\\title42\\*.exe\n";  // a duplicate adds nothing
  const std::vector<WideString> running = {
      u"C:\\Windows\\explorer.exe", u"C:\\Games\\title5000\\x.exe",
      u"D:\\Tools\\t42.exe.old", LongestPath()};

  EXPECT_EQ(Load(config).size(), 10'000u);
  EXPECT_TRUE(RunWith(config, running).suspended);
  // The last filter in the set's order vetoes like the first.
  EXPECT_FALSE(RunWith(config + "regexp: zzz\n",
                       {running[0], running[1], u"C:\\zzz.exe"})
                   .suspended);
}

TEST(HostileInputTest, NestingPastTheEngineLimits) {
  struct Case {
    const char* name;
    WideString filter;
    bool compiles;
    bool matches;
  };
  auto nested = [](int depth) {
    return WideString(depth, u'(') + u"a" + WideString(depth, u')');
  };
  auto nested_quantifiers = [](int depth) {
    WideString pattern = u"a";
    for (int i = 0; i < depth; ++i) pattern = u"(?:" + pattern + u")*";
    return pattern;
  };
  WideString alternatives;
  for (int i = 0; i < 20'000; ++i) {
    const std::string number = std::to_string(i);
    alternatives += u"t" + WideString(number.begin(), number.end()) + u"x|";
  }
  const Case cases[] = {
      {"groups nested 250 deep", nested(250), true, true},
      {"groups nested 251 deep", nested(251), false, false},
      {"quantified groups nested 200 deep", nested_quantifiers(200), true,
       true},
      {"20,000 alternatives", alternatives + u"app", false, false},
      // Accepted, but the search stops with an error: no match.
      {"recursion that never consumes", u"(?1)(a|(?1))", true, false},
      {"left recursion", u"((?1)|.)", true, false},
  };
  const WideString path = LongestPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompiledPattern::Compile(c.filter).ok(), c.compiles);
    EXPECT_EQ(PathMatchesFilter(path, c.filter), c.matches);
  }
}

TEST(HostileInputTest, CatastrophicBacktrackingEndsAsAMissAndTheScanGoesOn) {
  // Each of these exhausts the engine's match limit on a 259-unit path
  // (about half a second each), which counts as no match.
  const std::string config =
      "[filters]\n"
      "regexp: (.*)*[^\\s\\S]\n"
      "regexp: (.+)+(?!)\n"
      "regexp: ~\n";
  const WideString path = LongestPath();
  ASSERT_EQ(path.size(), 259u);
  EXPECT_FALSE(PathMatchesFilter(path, u"(.*)*[^\\s\\S]"));
  // A wildcard line with a run of stars can exhaust the limit on its very
  // own text, so it fails to veto the program it names.
  const WideString stars = u"x******" + WideString(41, u'y');
  EXPECT_FALSE(PathMatchesFilter(stars, WildcardToPattern(stars)));
  EXPECT_TRUE(RunWith(config, {path}).suspended);
  EXPECT_FALSE(RunWith(config, {path, u"C:\\~\\a.exe"}).suspended);
}

}  // namespace
}  // namespace velmora
