#include "scan/veto.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "config/filter_list.h"
#include "printable.h"

namespace velmora {
namespace {

TEST(PathMatchesFilterTest, Table) {
  struct Case {
    const char* name;
    WideString path;
    WideString filter;
    bool expected;
  };
  const Case cases[] = {
      // Stored patterns of the configuration examples.
      {"case of A to Z ignored", u"C:\\Windows\\System32\\NOTEPAD.EXE",
       u"notepad\\.exe", true},
      {"unanchored", u"C:\\Tools\\mynotepad.exe", u"notepad\\.exe", true},
      {"escaped dot is only a dot", u"C:\\Tools\\notepad_exe\\run.exe",
       u"notepad\\.exe", false},
      {"wildcard star", u"D:\\Games\\Chess\\chess.exe", u".*\\\\games\\\\.*",
       true},
      {"anchor from the pattern", u"C:\\Windows\\explorer.exe",
       u"^c:\\\\windows\\\\", true},
      {"caret anchors at the start", u"D:\\Backup\\c\\windows\\x.exe",
       u"^c:\\\\windows\\\\", false},
      {"accented letters not folded", u"C:\\Apps\\CAF\u00C9.EXE",
       u"caf\u00E9\\.exe", false},
      {"accented letters not folded, reverse", u"C:\\Apps\\caf\u00E9.exe",
       u"CAF\u00C9", false},
      {"greek not folded", u"C:\\\u0391.exe", u"\u03B1", false},
      {"class ranges fold A to Z", u"C:\\TOOLS\\X.EXE", u"[a-z]+\\.exe$", true},
      {"backreference folds A to Z", u"C:\\aA.exe", u"(a)\\1", true},
      {"blank and number sign are literal", u"C:\\a b#c.exe", u"a b#c", true},
      {"blank is not ignored", u"C:\\ab.exe", u"a b", false},
      {"plain letters anywhere", u"C:\\Notes\\edit.exe", u"note", true},
      // Zero-length matches count, also at the very end.
      {"star alone", u"C:\\x.exe", u".*", true},
      {"caret alone", u"C:\\x.exe", u"^", true},
      {"dollar alone", u"C:\\x.exe", u"$", true},
      {"empty lookahead", u"C:\\x.exe", u"(?=x)", true},
      // A dot is one code unit: half of a surrogate pair.
      {"dot matches half a pair", u"C:\\\U0001F600.exe", u"\\\\..\\.exe", true},
      {"dot is not the whole pair", u"C:\\\U0001F600.exe", u"\\\\.\\.exe",
       false},
      // Patterns the engine refuses match nothing.
      {"unclosed group", u"C:\\(x.exe", u"(x", false},
      {"unclosed class", u"C:\\[x.exe", u"[x", false},
      {"lone quantifier", u"C:\\x.exe", u"*x", false},
      {"empty path", u"", u".*", false},
      {"empty filter", u"C:\\x.exe", u"", false},
      {"no UTF mode: lone surrogate is a plain unit", u"C:\\\xD800.exe",
       u"\xD800", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathMatchesFilter(c.path, c.filter), c.expected);
  }
}

TEST(PathMatchesFilterTest, CatastrophicPatternHitsTheEngineLimitAndMisses) {
  const WideString path = WideString(250, u'a') + u"!";
  EXPECT_FALSE(PathMatchesFilter(path, u"(a+)+$x"));
}

TEST(FindVetoTest, FirstPairInPathThenFilterOrder) {
  const FilterSet filters = {u"b", u"a"};  // stored as {a, b}
  const ProcessPathSet paths = {u"C:\\zab", u"C:\\ab", u"C:\\b"};
  const std::optional<Veto> veto = FindVeto(filters, paths);
  ASSERT_TRUE(veto.has_value());
  EXPECT_EQ(veto->path, u"C:\\ab");
  EXPECT_EQ(veto->filter, u"a");
  EXPECT_FALSE(FindVeto(filters, {}).has_value());
  EXPECT_FALSE(FindVeto({}, paths).has_value());
}

TEST(FindEveryVetoTest, EveryPairInTheSameOrder) {
  const FilterSet filters = {u"b", u"a", u"(", u"z"};
  const ProcessPathSet paths = {u"C:\\zab", u"C:\\ab", u"C:\\b"};
  const std::vector<Veto> vetoes = FindEveryVeto(filters, paths);
  const std::vector<std::pair<WideString, WideString>> expected = {
      {u"C:\\ab", u"a"},  {u"C:\\ab", u"b"},  {u"C:\\b", u"b"},
      {u"C:\\zab", u"a"}, {u"C:\\zab", u"b"}, {u"C:\\zab", u"z"}};
  ASSERT_EQ(vetoes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vetoes[i].path, expected[i].first);
    EXPECT_EQ(vetoes[i].filter, expected[i].second);
  }
  EXPECT_EQ(vetoes.front().path, FindVeto(filters, paths)->path);
  EXPECT_TRUE(FindEveryVeto(filters, {}).empty());
}

// Takes pairs until it has `wanted` of them, or only the first one.
class Taker : public VetoVisitor {
 public:
  Taker(VetoScope scope, std::size_t wanted) : scope_(scope), wanted_(wanted) {}
  VetoScope scope() const override { return scope_; }
  bool OnVeto(const WideString& path, const WideString& filter) override {
    taken.push_back({path, filter});
    return taken.size() < wanted_;
  }
  std::vector<Veto> taken;

 private:
  VetoScope scope_;
  std::size_t wanted_;
};

TEST(SearchVetoesTest, VisitorHearsThePairsInOrderUntilItStops) {
  const FilterSet filters = {u"b", u"a", u"(", u"z"};
  const ProcessPathSet paths = {u"C:\\zab", u"C:\\ab", u"C:\\b"};
  const std::vector<std::pair<WideString, WideString>> every = {
      {u"C:\\ab", u"a"},  {u"C:\\ab", u"b"},  {u"C:\\b", u"b"},
      {u"C:\\zab", u"a"}, {u"C:\\zab", u"b"}, {u"C:\\zab", u"z"}};
  struct Case {
    const char* name;
    VetoScope scope;
    std::size_t wanted;
    std::size_t heard;
  };
  const Case cases[] = {
      {"stops at once", VetoScope::kEveryPair, 1, 1},
      {"stops at the fourth", VetoScope::kEveryPair, 4, 4},
      {"never stops", VetoScope::kEveryPair, 99, 6},
      {"first pair only, though it would take more", VetoScope::kFirstPair, 99,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Taker taker(c.scope, c.wanted);
    SearchVetoes(filters, paths, taker);
    ASSERT_EQ(taker.taken.size(), c.heard);
    for (std::size_t i = 0; i < c.heard; ++i) {
      EXPECT_EQ(taker.taken[i].path, every[i].first) << "pair " << i;
      EXPECT_EQ(taker.taken[i].filter, every[i].second) << "pair " << i;
    }
  }
  for (VetoScope scope : {VetoScope::kFirstPair, VetoScope::kEveryPair}) {
    Taker none(scope, 99);
    SearchVetoes({u"q"}, paths, none);
    SearchVetoes(filters, {}, none);
    EXPECT_TRUE(none.taken.empty());
  }
}

// Every matching pair, found the slow and obvious way: PathMatchesFilter on
// each pair in Velmora's order.
std::vector<Veto> EveryPairOneByOne(const FilterSet& filters,
                                    const ProcessPathSet& paths) {
  std::vector<Veto> vetoes;
  for (const WideString& path : paths) {
    for (const WideString& filter : filters) {
      if (PathMatchesFilter(path, filter)) vetoes.push_back({path, filter});
    }
  }
  return vetoes;
}

std::string Describe(const FilterSet& filters, const ProcessPathSet& paths) {
  std::string out = "filters:";
  for (const WideString& f : filters) out += " [" + Narrow(f) + "]";
  out += "\npaths:";
  for (const WideString& p : paths) out += " [" + Narrow(p) + "]";
  return out;
}

// The searches agree on a set of filters and paths: pair by pair and filter
// by filter, with and without the required-text test, give the same first
// pair, and SearchVetoes gives the same pairs in the same order as
// PathMatchesFilter on each pair.
void ExpectSameVetoes(const FilterSet& filters, const ProcessPathSet& paths) {
  SCOPED_TRACE(Describe(filters, paths));
  const std::optional<Veto> one_by_one = FindVetoPairByPair(filters, paths);
  const std::vector<Veto> expected = EveryPairOneByOne(filters, paths);
  for (RequiredTextTest test :
       {RequiredTextTest::kOn, RequiredTextTest::kOff}) {
    SCOPED_TRACE(test == RequiredTextTest::kOn ? "test on" : "test off");
    const std::optional<Veto> once = FindVeto(filters, paths, test);
    ASSERT_EQ(once.has_value(), one_by_one.has_value());
    if (once) {
      EXPECT_EQ(once->path, one_by_one->path);
      EXPECT_EQ(once->filter, one_by_one->filter);
    }
    const std::vector<Veto> every = FindEveryVeto(filters, paths, test);
    ASSERT_EQ(every.size(), expected.size());
    for (std::size_t i = 0; i < every.size(); ++i) {
      EXPECT_EQ(every[i].path, expected[i].path) << "pair " << i;
      EXPECT_EQ(every[i].filter, expected[i].filter) << "pair " << i;
    }
    if (once) {
      ASSERT_FALSE(every.empty());
      EXPECT_EQ(every.front().path, once->path);
      EXPECT_EQ(every.front().filter, once->filter);
    }
  }
}

TEST(FindVetoTest, SameAnswersAsPairByPairOnChosenSets) {
  struct Case {
    const char* name;
    FilterSet filters;
    ProcessPathSet paths;
  };
  const Case cases[] = {
      {"worked example",
       {u"notepad\\.exe", u".*\\\\games\\\\.*", u"^c:\\\\windows\\\\",
        u"caf\u00E9\\.exe"},
       {u"C:\\Windows\\System32\\NOTEPAD.EXE", u"C:\\Tools\\mynotepad.exe",
        u"C:\\Tools\\notepad_exe\\run.exe", u"D:\\Games\\Chess\\chess.exe",
        u"C:\\Windows\\explorer.exe", u"D:\\Backup\\c\\windows\\x.exe",
        u"C:\\Apps\\CAF\u00C9.EXE"}},
      // A later filter matches an earlier path: it gives the first pair.
      {"later filter, earlier path", {u"a", u"z"}, {u"/z", u"/az"}},
      // The earliest filter matches only the last path.
      {"earliest filter, last path",
       {u"a", u"b", u"c"},
       {u"/b", u"/c", u"/xa"}},
      // Two filters on the same first path: the smaller one is named.
      {"two filters on one path", {u"x", u"y"}, {u"/xy"}},
      {"zero-length matches", {u"$", u"^", u"(?=q)", u"x{0}"}, {u"/a", u"/b"}},
      {"refused patterns between",
       {u"(", u"[a", u"*x", u"\\", u"b"},
       {u"/(", u"/[a", u"/b"}},
      {"empty filter and path", {u"", u".*"}, {u"", u"/a"}},
      {"only refused patterns", {u"(", u")"}, {u"/()"}},
      {"letters A to Z fold, others do not",
       {u"\u00C9", u"ABC"},
       {u"/\u00E9", u"/abc", u"/\u00C9"}},
      // The first pair's search stops at the engine's match limit (about
      // 0.1 s): no match there, and a later pair decides.
      {"engine limit is no match",
       {u"(a+)+$", u"b"},
       {u"/" + WideString(25, u'a') + u"!", u"/b"}},
      {"nothing matches", {u"player\\.exe", u"^/opt/games/"}, {u"/usr/bin/x"}},
      // Wildcards whose texts some paths lack, among paths that hold them
      // in another case, out of order or only in part.
      {"wildcard texts",
       {u".*/steam/.*", u"obs..\\.exe", u"vlc", u".*a.*b.*"},
       {u"/home/u/.STEAM/x", u"/opt/steam", u"/usr/bin/OBS64.exe",
        u"/usr/bin/obs.exe", u"/usr/bin/ba", u"/usr/bin/VLC"}},
      // The engine's own requirements: an anchored first unit, a first and
      // a last unit, and a pattern that turns its checks off.
      {"regular expressions with requirements",
       {u"^/usr/", u"\\\\(obs64|obs32)\\.exe$", u"(*NO_START_OPT)x",
        u"(rsync|borg)-backup"},
       {u"/usr/bin/x", u"C:\\obs64.exe", u"/opt/rsync-backup", u"/opt/borg"}},
      {"no filters", {}, {u"/a"}},
      {"no paths", {u".*"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameVetoes(c.filters, c.paths);
  }
}

// More filters than one batch of the search takes: the pair found first in
// a later batch, on an earlier path, is still the first pair; and filters
// that require no text stand among those that do.
TEST(FindVetoTest, SameAnswersAsPairByPairAcrossBatches) {
  struct Case {
    const char* name;
    std::vector<WideString> extra_filters;
    ProcessPathSet paths;
  };
  const Case cases[] = {
      {"a later batch, an earlier path", {}, {u"/a/x2099", u"/b/x0000"}},
      {"an earlier batch, an earlier path", {}, {u"/a/x0000", u"/b/x2099"}},
      {"one path, two batches", {}, {u"/x0000x2099"}},
      {"a filter requiring nothing, late", {u"[qz]{2}"}, {u"/zz", u"/x2099"}},
      {"texts in the wrong order", {u"x7.*y7"}, {u"/y7x7", u"/y7x7y7"}},
      {"none matches", {u"^/opt/"}, {u"/usr/bin/x", u"/a/x9999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSet filters(c.extra_filters.begin(), c.extra_filters.end());
    for (int i = 0; i < 2100; ++i) {
      char16_t digits[4] = {};
      for (int d = 3, n = i; d >= 0; --d, n /= 10) {
        digits[d] = static_cast<char16_t>(u'0' + n % 10);
      }
      // Every third one an expression, the others wildcard-shaped.
      filters.insert(u"x" + WideString(digits, 4) + (i % 3 == 0 ? u"$" : u""));
    }
    ExpectSameVetoes(filters, c.paths);
  }
}

// Random sets from pieces that exercise what can tell the searches apart:
// zero-length matches, anchors, refused patterns, case, surrogates,
// translated wildcards, and many filters and paths sharing letters so that
// several pairs match.
TEST(FindVetoTest, SameAnswersAsPairByPairOnRandomSets) {
  const WideString filter_pieces[] = {
      u"a",           u"B",    u"c",     u"\u00E9", u"\u00C9",  u".",
      u".*",          u"^",    u"$",     u"\\\\",   u"/",       u"(",
      u")",           u"[",    u"]",     u"[a-c]",  u"a|b",     u"?",
      u"*",           u"+",    u"{2}",   u"\\b",    u"(?=b)",   u"(?!a)",
      u"\\d",         u"1",    u"x{0}",  u"\\",     u"\xD83D",  u"(a)\\1",
      u"[[:alpha:]]", u"(?i)", u"(a|B)", u"(ab|)",  u"(\\\\|/)"};
  const WideString path_pieces[] = {u"a",
                                    u"A",
                                    u"b",
                                    u"B",
                                    u"c",
                                    u"/",
                                    u"\\",
                                    u"1",
                                    u"\u00E9",
                                    u"\u00C9",
                                    u"(",
                                    u"[",
                                    u"\xD83D\xDE00",
                                    u"\n",
                                    u".exe"};
  // Wildcard lines, translated as the configuration stores them: the
  // filters the required-text test reads for itself.
  const WideString line_pieces[] = {u"a", u"B", u"*", u"?",      u"\\",
                                    u".", u"(", u"/", u"\u00E9", u"1"};
  std::mt19937 random(20261213);
  auto pick = [&random](auto& pieces) -> const WideString& {
    return pieces[random() % std::size(pieces)];
  };
  for (int round = 0; round < 3000; ++round) {
    FilterSet filters;
    ProcessPathSet paths;
    const int filter_count = static_cast<int>(random() % 8);
    const int path_count = static_cast<int>(random() % 8);
    for (int i = 0; i < filter_count; ++i) {
      WideString filter;
      const int pieces = static_cast<int>(random() % 4);
      if (random() % 2 == 0) {
        for (int j = 0; j < pieces; ++j) filter += pick(filter_pieces);
      } else {
        for (int j = 0; j < pieces + 1; ++j) filter += pick(line_pieces);
        filter = WildcardToPattern(filter);
      }
      filters.insert(filter);
    }
    for (int i = 0; i < path_count; ++i) {
      WideString path;
      const int pieces = static_cast<int>(random() % 6);
      for (int j = 0; j < pieces; ++j) path += pick(path_pieces);
      paths.insert(path);
    }
    SCOPED_TRACE(round);
    ExpectSameVetoes(filters, paths);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace velmora
