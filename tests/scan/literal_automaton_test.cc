#include "scan/literal_automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "printable.h"

namespace velmora {
namespace {

// Which of `texts` `path` holds, A to Z folded, by searching for each in
// turn: the model the automaton must agree with.
std::vector<std::uint32_t> HeldOneByOne(const std::vector<WideString>& texts,
                                        const WideString& path) {
  auto lower = [](WideString text) {
    for (char16_t& unit : text) {
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
    }
    return text;
  };
  const WideString lowered_path = lower(path);
  std::vector<std::uint32_t> held;
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    if (lowered_path.find(lower(texts[i])) != WideString::npos) {
      held.push_back(i);
    }
  }
  return held;
}

TEST(LiteralAutomatonTest, WhichTextsAPathHolds) {
  struct Case {
    const char* name;
    std::vector<WideString> texts;
    WideString path;
    std::vector<std::uint32_t> held;
  };
  const Case cases[] = {
      {"none", {u"steam", u"vlc"}, u"/usr/bin/mpv", {}},
      {"one of several", {u"steam", u"vlc"}, u"/usr/bin/vlc", {1}},
      {"overlapping texts", {u"abc", u"bcd", u"cde"}, u"/abcde", {0, 1, 2}},
      {"overlapping, one missing", {u"abc", u"bcd", u"cdf"}, u"/abcde", {0, 1}},
      {"one text the suffix of another",
       {u"steamapps", u"apps"},
       u"/x/steamapps",
       {0, 1}},
      {"the suffix alone", {u"steamapps", u"apps"}, u"/x/myapps", {1}},
      {"one text the prefix of another",
       {u"/opt/games/", u"/opt/"},
       u"/opt/x",
       {1}},
      {"one inside another", {u"obs-studio", u"s-s"}, u"/obs-studio", {0, 1}},
      {"a failed start that holds a text", {u"aab", u"ab"}, u"/aaab", {0, 1}},
      {"A to Z folded both ways", {u"STEAM", u"vlc"}, u"/Steam/VLC", {0, 1}},
      {"letters beyond Z kept apart", {u"caf\u00E9"}, u"/CAF\u00C9", {}},
      {"letters beyond Z match themselves", {u"caf\u00C9"}, u"/CAF\u00C9", {0}},
      {"neither folds into ASCII", {u"k"}, u"/\u212A", {}},
      {"units beyond the table of the root",
       {u"\u00E9t\u00E9", u"t\u00E9"},
       u"/\u00E9t\u00E9",
       {0, 1}},
      {"lone surrogates are units", {u"\xD800"}, u"/a\xD800", {0}},
      {"the empty text is held by every path", {u"", u"x"}, u"/a", {0}},
      {"the empty path", {u"a"}, u"", {}},
      {"a unit the path ends with", {u"/", u"p"}, u"/usr/bin/bp", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiteralAutomaton automaton;
    for (std::uint32_t i = 0; i < c.texts.size(); ++i) {
      ASSERT_EQ(automaton.Add(c.texts[i]), i);
    }
    automaton.Build();
    EXPECT_EQ(automaton.Held(c.path), c.held);
    EXPECT_EQ(HeldOneByOne(c.texts, c.path), c.held);  // the case itself
  }
}

TEST(LiteralAutomatonTest, TheSameTextKeepsItsNumber) {
  LiteralAutomaton automaton;
  EXPECT_EQ(automaton.Add(u"Steam"), 0u);
  EXPECT_EQ(automaton.Add(u"vlc"), 1u);
  EXPECT_EQ(automaton.Add(u"STEAM"), 0u);
  EXPECT_EQ(automaton.Add(u"steam"), 0u);
  EXPECT_EQ(automaton.Add(u"st\u00C9am"), 2u);
  EXPECT_EQ(automaton.size(), 3u);
  automaton.Build();
  EXPECT_EQ(automaton.Held(u"/STEAM/vlc"), (std::vector<std::uint32_t>{0, 1}));
}

TEST(LiteralAutomatonTest, NothingAddedHoldsNothing) {
  LiteralAutomaton automaton;
  automaton.Build();
  EXPECT_TRUE(automaton.Held(u"/usr/bin/x").empty());
}

// Random texts from a small alphabet, so that they overlap, repeat and
// hold one another, against the search for each in turn.
TEST(LiteralAutomatonTest, AgreesWithSearchingForEachText) {
  const char16_t units[] = {u'a', u'A', u'b', u'/', u'\u00E9', u'\u00C9'};
  std::mt19937 random(37);
  auto text_of = [&](std::size_t most) {
    WideString text;
    const std::size_t count = random() % (most + 1);
    for (std::size_t i = 0; i < count; ++i)
      text += units[random() % std::size(units)];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<WideString> texts;
    LiteralAutomaton automaton;
    const std::size_t count = 1 + random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
      WideString text = text_of(5);
      const std::uint32_t number = automaton.Add(text);
      if (number == texts.size()) texts.push_back(text);
    }
    automaton.Build();
    for (int i = 0; i < 10; ++i) {
      const WideString path = text_of(30);
      SCOPED_TRACE(Narrow(path));
      EXPECT_EQ(automaton.Held(path), HeldOneByOne(texts, path));
    }
  }
}

}  // namespace
}  // namespace velmora
