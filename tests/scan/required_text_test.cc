#include "scan/required_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/filter_list.h"
#include "printable.h"
#include "scan/veto.h"

namespace velmora {
namespace {

// The texts of each place, a choice of several joined by "|".
std::vector<WideString> Texts(const RequiredText& required) {
  std::vector<WideString> texts;
  for (const RequiredText::Choice& choice : required.choices()) {
    WideString joined;
    for (const WideString& text : choice) {
      if (!joined.empty()) joined += u'|';
      joined += text;
    }
    texts.push_back(joined);
  }
  return texts;
}

TEST(RequiredTextTest, TextsOfWildcardShapedPatterns) {
  struct Case {
    const char* name;
    WideString pattern;
    std::vector<WideString> texts;
    std::size_t min_length;
  };
  const Case cases[] = {
      {"plain letters, lowered", u"VLC\\.Exe", {u"vlc.exe"}, 7},
      {"leading and trailing stars",
       u".*/steam/steamapps/.*",
       {u"/steam/steamapps/"},
       17},
      {"folder", u"C:\\\\Games\\\\.*", {u"c:\\games\\"}, 9},
      {"question marks are gaps of one", u"obs..\\.exe", {u"obs", u".exe"}, 9},
      {"every escaped special stands for itself",
       u"\\(x86\\)\\[1\\]\\{2\\}\\^\\$\\|\\+\\*\\?\\\\",
       {u"(x86)[1]{2}^$|+*?\\"},
       18},
      {"blanks and number signs are plain", u"a b#c", {u"a b#c"}, 5},
      {"letters beyond Z keep their case", u"CAF\u00C9", {u"caf\u00C9"}, 4},
      {"stars only", u".*.*", {}, 0},
      {"nothing", u"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RequiredText> required =
        RequiredText::OfWildcard(c.pattern);
    ASSERT_TRUE(required.has_value());
    EXPECT_EQ(Texts(*required), c.texts);
    EXPECT_FALSE(required->at_start());
    EXPECT_EQ(required->min_length(), c.min_length);
  }
}

// Anything the engine could read otherwise is left to it.
TEST(RequiredTextTest, OtherShapesAreLeftToTheEngine) {
  const WideString patterns[] = {
      u"\\.*",  // an escaped dot, repeated: not ".*"
      u".*?",  u".+",  u"a{2}",    u"^a",  u"a$", u"(a)", u"[a]",
      u"a|b",  u"\\d", u"\\Q*\\E", u"a\\", u"*a", u"?",   u"(*UTF)a"};
  for (const WideString& pattern : patterns) {
    SCOPED_TRACE(Narrow(pattern));
    EXPECT_FALSE(RequiredText::OfWildcard(pattern).has_value());
  }
}

// Whatever a wildcard line is, its translation has the shape, and the texts
// are its stretches between stars and question marks.
TEST(RequiredTextTest, EveryTranslatedWildcardLineHasTheShape) {
  const WideString pieces[] = {u"a",      u"B", u"*", u"?", u"\\", u".",
                               u"(",      u"[", u"{", u"^", u"$",  u"|",
                               u"\u00C9", u" ", u"#", u"+", u"]",  u"}"};
  std::mt19937 random(2026);
  for (int round = 0; round < 2000; ++round) {
    WideString line;
    const int count = static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i)
      line += pieces[random() % std::size(pieces)];
    std::vector<WideString> texts;
    WideString text;
    std::size_t units = 0;
    for (char16_t unit : line) {
      if (unit == u'*' || unit == u'?') {
        if (!text.empty()) texts.push_back(std::exchange(text, {}));
        if (unit == u'?') ++units;
        continue;
      }
      text.push_back(unit == u'B' ? u'b' : unit);
      ++units;
    }
    if (!text.empty()) texts.push_back(text);
    SCOPED_TRACE(Narrow(line));
    const std::optional<RequiredText> required =
        RequiredText::OfWildcard(WildcardToPattern(line));
    ASSERT_TRUE(required.has_value());
    EXPECT_EQ(Texts(*required), texts);
    EXPECT_EQ(required->min_length(), units);
  }
}

TEST(RequiredTextTest, WhichPathsMayMatch) {
  struct Case {
    const char* name;
    WideString pattern;
    WideString path;
    bool may_match;
  };
  const Case cases[] = {
      {"texts in order", u"a.*b", u"/xaxbx", true},
      {"texts out of order", u"a.*b", u"/ba", false},
      {"texts may not overlap", u"ab.*ba", u"/aba", false},
      {"texts side by side", u"ab.*ba", u"/abba", true},
      {"case of A to Z ignored", u".*/steam/.*", u"/home/x/STEAM/a", true},
      {"every letter A to Z", u"ABCDEFGHIJKLM.*nopqrstuvwxyz",
       u"/abcdefghijklm/NOPQRSTUVWXYZ", true},
      {"the unit before A is no letter", u"x@", u"/x`", false},
      {"nor the one after Z", u"x\\[", u"/x{", false},
      {"other letters compared exactly", u"caf\u00E9", u"/CAF\u00C9", false},
      {"too short for the gaps", u"a..b", u"ab", false},
      {"long enough", u"a..b", u"a12b", true},
      {"a text missing", u"vlc\\.exe", u"/usr/bin/mpv", false},
      {"stars alone", u".*", u"/x", true},
      // The texts are there, so the engine decides; that it gives up on this
      // one (see CompiledPatternTest) makes it no match, as ever.
      {"texts there, though the engine gives up",
       u"x.*.*.*.*.*.*" + WideString(41, u'y'),
       u"x******" + WideString(41, u'y'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RequiredText> required =
        RequiredText::OfWildcard(c.pattern);
    ASSERT_TRUE(required.has_value());
    EXPECT_EQ(required->MayMatch(c.path), c.may_match);
  }
}

TEST(RequiredTextTest, TextsOfPlainlyShapedExpressions) {
  struct Case {
    const char* name;
    WideString pattern;
    std::vector<WideString> texts;
    bool at_start;
    std::size_t min_length;
  };
  const Case cases[] = {
      {"anchored, lowered",
       u"^/usr/lib/Blender/.*",
       {u"/usr/lib/blender/"},
       true,
       17},
      {"a group of alternatives joins the texts on either side",
       u"^/opt/(resolve|davinci)/bin/",
       {u"/opt/resolve/bin/|/opt/davinci/bin/"},
       true,
       17},
      {"a leading group of alternatives",
       u"(rsync|borg|restic)-backup",
       {u"rsync-backup|borg-backup|restic-backup"},
       false,
       11},
      {"an empty alternative", u"x(a|)y", {u"xay|xy"}, false, 2},
      {"alternatives, then a gap, then more",
       u"(A|b)x.(c|d)",
       {u"ax|bx", u"c|d"},
       false,
       4},
      {"more than eight texts: the second group is a gap",
       u"(a|b|c)(d|e|f)g",
       {u"a|b|c", u"g"},
       false,
       2},
      {"a group that is not plain is a gap",
       u"x(a[bc]|d)y",
       {u"x", u"y"},
       false,
       2},
      {"a quantified group is a gap", u"x(ab|c)?y", {u"x", u"y"}, false, 2},
      {"a nested group is a gap", u"x((a|b)c)y", {u"x", u"y"}, false, 2},
      {"escaped specials, a class",
       u"^c:\\\\tools\\\\[0-9]*\\.exe$",
       {u"c:\\tools\\", u".exe"},
       true,
       13},
      {"a gap after the anchor", u"^.abc", {u"abc"}, false, 4},
      {"a quantified unit ends the run", u"abc+d", {u"ab", u"d"}, false, 3},
      {"lazy and possessive quantifiers",
       u"ab*?c{2,}+d",
       {u"a", u"d"},
       false,
       2},
      {"one-unit escapes", u"a\\db\\Nc", {u"a", u"b", u"c"}, false, 5},
      {"assertions", u"\\bab\\B$", {u"ab"}, false, 2},
      {"a class with its bracket first", u"[]x]yz", {u"yz"}, false, 3},
      {"a POSIX class", u"[[:digit:]]ab", {u"ab"}, false, 3},
      {"units beyond Z keep their case",
       u"CAF\u00C9$",
       {u"caf\u00C9"},
       false,
       4},
      {"a closing bracket or brace alone", u"a]b}", {u"a]b}"}, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RequiredText> required =
        RequiredText::OfExpression(c.pattern);
    ASSERT_TRUE(required.has_value());
    EXPECT_EQ(Texts(*required), c.texts);
    EXPECT_EQ(required->at_start(), c.at_start);
    EXPECT_EQ(required->min_length(), c.min_length);
  }
}

TEST(RequiredTextTest, WhichPathsHoldAChoice) {
  struct Case {
    const char* name;
    WideString pattern;
    WideString path;
    bool may_match;
  };
  const Case cases[] = {
      {"one of the texts", u"/(mpv|celluloid|totem)$", u"/usr/bin/TOTEM", true},
      {"none of them", u"/(mpv|celluloid|totem)$", u"/usr/bin/vlc", false},
      {"a text joined to the unit before", u"/(mpv|vlc)", u"/x/xmpv", false},
      {"choices in order", u"(a|b)x.(c|d)", u"/axyd", true},
      {"choices out of order", u"(a|b)x.(c|d)", u"/dyax", false},
      {"the earliest end leaves room", u"(abcd|ab)(cd|x)", u"/abcd", true},
      {"anchored choice at the start", u"^(/usr|/opt)/", u"/opt/x", true},
      {"anchored choice elsewhere", u"^(/usr|/opt)/", u"/x/opt/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RequiredText> required =
        RequiredText::OfExpression(c.pattern);
    ASSERT_TRUE(required.has_value());
    EXPECT_EQ(required->MayMatch(c.path), c.may_match);
    if (c.may_match) continue;
    EXPECT_FALSE(PathMatchesFilter(c.path, c.pattern));
  }
}

// Shapes this reader leaves to the engine.
TEST(RequiredTextTest, ExpressionsLeftToTheEngine) {
  const WideString patterns[] = {
      u"a|b",   u"(?i)ab",    u"(?=ab)",     u"(*UTF)ab",   u"a(?:b)c",
      u"ab\\1", u"\\Qa|b\\E", u"[\\Q]\\E]a", u"a{b",        u"a{,2}",
      u"*a",    u"a\\",       u"(ab",        u"ab)",        u"a\\x41",
      u"x^a",   u"\\b*a",     u"[ab",        u"[[:alpha]a", u"\\u00E9",
      u".*",    u"",          u"[ab](c)*",   u"a\\Kb",      u"\\\u00E9"};
  for (const WideString& pattern : patterns) {
    SCOPED_TRACE(Narrow(pattern));
    EXPECT_FALSE(RequiredText::OfExpression(pattern).has_value());
  }
}

TEST(RequiredTextTest, WhatTheEngineRequires) {
  struct Case {
    const char* name;
    WideString pattern;
    WideString path;
    bool may_match;
  };
  const Case cases[] = {
      {"anchored: first unit at the start", u"^/usr/", u"/opt/x", true},
      {"anchored: first unit elsewhere", u"^/usr/", u"x/usr/", false},
      {"first unit missing", u"\\\\(obs64|obs32)\\.exe$", u"/usr/obs64.exe",
       false},
      {"first and last units", u"\\\\(obs64|obs32)\\.exe$",
       u"C:\\OBS\\obs64.EXE", true},
      {"last unit missing", u"(rsync|borg)-backup", u"/usr/bin/rsync", false},
      {"last unit only after the first", u"a\\d+b", u"/b1a", false},
      {"shorter than the shortest match", u"x|yz", u"", false},
      // A letter stands for both cases, even where the pattern minds case:
      // the test may let through what the engine refuses, never the reverse.
      {"letters in either case", u"(?-i)Ab", u"/ab", true},
      {"nothing required", u"$", u"/x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RequiredText required = RequiredText::OfEngine(
        CompiledPattern::Compile(c.pattern).Prerequisites());
    EXPECT_EQ(required.MayMatch(c.path), c.may_match);
  }
}

// The test never turns a match into no match: where it says a path cannot
// match, the engine finds no match either. Random filters of both kinds,
// random paths.
TEST(RequiredTextTest, NeverRulesOutAMatch) {
  const WideString line_pieces[] = {u"a", u"B", u"*", u"?",      u"\\",
                                    u".", u"/", u"(", u"\u00E9", u"1"};
  const WideString regex_pieces[] = {
      u"a",     u"B",           u"\\\\",  u"/",         u".",      u".*",
      u"^",     u"$",           u"(",     u")",         u"[ab]",   u"a|b",
      u"?",     u"+",           u"(?=b)", u"\\d",       u"1",      u"x*",
      u"(?-i)", u"\u00C9",      u"\\b",   u"(?m)",      u"(ab|b)", u"{2}",
      u"{1,}",  u"[]a]",        u"\\.",   u"\\R",       u"\n",     u"{",
      u"\\Q",   u"[[:alpha:]]", u"(a|)",  u"(aB|b|\\.)"};
  const WideString path_pieces[] = {u"a",  u"A", u"b", u"B",      u"/",
                                    u"\\", u"1", u".", u"\u00E9", u"\n"};
  std::mt19937 random(20260);
  auto text_of = [&random](const auto& pieces, int most) {
    WideString text;
    const int count = static_cast<int>(random() % most);
    for (int i = 0; i < count; ++i)
      text += pieces[random() % std::size(pieces)];
    return text;
  };
  for (int round = 0; round < 4000; ++round) {
    const WideString pattern = round % 2 == 0
                                   ? WildcardToPattern(text_of(line_pieces, 6))
                                   : text_of(regex_pieces, 5);
    const std::optional<RequiredText> from_text =
        RequiredText::OfPatternText(pattern);
    const RequiredText required =
        from_text ? *from_text
                  : RequiredText::OfEngine(
                        CompiledPattern::Compile(pattern).Prerequisites());
    for (int i = 0; i < 4; ++i) {
      const WideString path = text_of(path_pieces, 10);
      if (required.MayMatch(path)) continue;
      SCOPED_TRACE(Narrow(pattern) + " on " + Narrow(path));
      EXPECT_FALSE(PathMatchesFilter(path, pattern));
    }
  }
}

}  // namespace
}  // namespace velmora
