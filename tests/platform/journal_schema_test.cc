#include "platform/journal_schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace velmora::journal_schema {
namespace {

// Every number of `Value` up to well past its last value: a value added to
// the enumeration but left out of its list (kRunOutcomes, ...) would be
// written but read back as kUnknown.
template <typename Value, std::size_t N>
void ExpectEveryValueReadBack(const Value (&listed)[N],
                              Value (*parse)(std::string_view)) {
  std::set<std::string> texts;
  for (int number = 0; number < 64; ++number) {
    const auto value = static_cast<Value>(number);
    const std::string text = Text(value);
    SCOPED_TRACE(number);
    SCOPED_TRACE(text);
    if (text == "unknown") {
      EXPECT_EQ(parse(text), static_cast<Value>(0));
      continue;
    }
    EXPECT_EQ(parse(text), value);
    EXPECT_TRUE(texts.insert(text).second) << "two values write " << text;
    EXPECT_NE(std::find(listed, listed + N, value), listed + N);
  }
  EXPECT_FALSE(texts.empty());
}

TEST(JournalSchemaTest, EveryValueIsReadBackAsWritten) {
  {
    SCOPED_TRACE("VELMORA_OUTCOME");
    ExpectEveryValueReadBack(kRunOutcomes, ParseRunOutcome);
  }
  {
    SCOPED_TRACE("VELMORA_GATE");
    ExpectEveryValueReadBack(kGateVerdicts, ParseGateVerdict);
  }
  {
    SCOPED_TRACE("VELMORA_REQUEST");
    ExpectEveryValueReadBack(kRequestKinds, ParseRequestKind);
  }
}

TEST(JournalSchemaTest, WritesTheValuesUsersFilterOn) {
  // The texts are kept in users' journals and filters: these never change.
  struct Case {
    std::string written;
    const char* expected;
  };
  const Case cases[] = {
      {Text(RunOutcome::kKeptAwake), "kept-awake"},
      {Text(RunOutcome::kAccepted), "accepted"},
      {Text(RunOutcome::kRefused), "refused"},
      {Text(RunOutcome::kFailed), "failed"},
      {Text(RunOutcome::kUnreadableConfig), "unreadable-config"},
      {Text(RunOutcome::kNoRequest), "no-request"},
      {Text(GateVerdict::kIdle), "idle"},
      {Text(GateVerdict::kBusy), "busy"},
      {Text(GateVerdict::kNotYet), "not-yet"},
      {Text(GateVerdict::kUnknown), "unknown"},
      {Text(RequestKind::kSleep), "sleep"},
      {Text(RequestKind::kHibernate), "hibernate"},
      {Field(kOutcome, Text(RunOutcome::kKeptAwake)),
       "VELMORA_OUTCOME=kept-awake"},
      {Field(kIdleSeen, std::uint64_t{1500000000}),
       "VELMORA_IDLE_SEEN=1500000000"},
      {Field(kMessage, "a\nb=c"), "MESSAGE=a\nb=c"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(JournalSchemaTest, AnythingElseIsUnknown) {
  for (const char* text : {"", "Kept-awake", "kept-awake ", "kept_awake",
                           "idle\n", "IDLE", "notyet", "suspend", "unknown"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseRunOutcome(text), RunOutcome::kUnknown);
    EXPECT_EQ(ParseGateVerdict(text), GateVerdict::kUnknown);
    EXPECT_EQ(ParseRequestKind(text), RequestKind::kUnknown);
  }
}

std::string ReadSource(const std::string& path) {
  std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_TRUE(file.good() || file.eof()) << path;
  return text.str();
}

// The text from the line holding `start` to the line holding `end`.
std::string Between(const std::string& text, const std::string& start,
                    const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::size_t to = text.find(end, from + start.size());
  return text.substr(from, to == std::string::npos ? to : to - from);
}

// The words scdoc sets in bold (*word*) in `text`.
std::set<std::string> BoldWords(const std::string& text,
                                const std::string& pattern) {
  std::set<std::string> words;
  const std::regex bold("\\*(" + pattern + ")\\*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), bold);
       it != std::sregex_iterator(); ++it) {
    words.insert((*it)[1]);
  }
  return words;
}

template <typename Value, std::size_t N>
std::set<std::string> Texts(const Value (&values)[N]) {
  std::set<std::string> texts;
  for (const Value value : values) texts.insert(Text(value));
  return texts;
}

// velmora(8) lists every field and value for people; a value renamed here
// and not there, or one added on one side only, fails.
TEST(JournalSchemaTest, TheManPageListsTheSameFieldsAndValues) {
  const std::string page = ReadSource("dist/linux/man/velmora.8.scd.in");
  const std::string section = Between(page, "# JOURNAL FIELDS", "\n# ");
  ASSERT_FALSE(section.empty());
  const std::set<std::string> fields = {
      kOutcome,  kConfig,  kFilters, kPrograms, kProgram,    kFilter,   kLine,
      kLineText, kRequest, kAnswer,  kGate,     kIdleWanted, kIdleSeen, kInUse};
  EXPECT_EQ(BoldWords(section, "VELMORA_[A-Z_]+"), fields);
  // The paragraph of each field with listed values, up to the next field.
  const std::string outcomes =
      Between(section, "*VELMORA_OUTCOME*\n", "\n*VELMORA_");
  EXPECT_EQ(BoldWords(outcomes, "[a-z-]+"), Texts(kRunOutcomes));
  const std::string gate = Between(section, "*VELMORA_GATE* (", ")");
  EXPECT_EQ(BoldWords(gate, "[a-z-]+"), Texts(kGateVerdicts));
  const std::string requests =
      Between(section, "*VELMORA_REQUEST*, *VELMORA_ANSWER*\n", "\n\n");
  EXPECT_EQ(BoldWords(requests, "[a-z-]+"), Texts(kRequestKinds));
}

// The catalog's text beside each entry (journalctl -x) names every value.
TEST(JournalSchemaTest, TheCatalogNamesEveryValue) {
  const std::string catalog = ReadSource("dist/linux/velmora.catalog");
  struct Case {
    const char* entry;
    std::set<std::string> values;
  };
  const Case cases[] = {
      {"@VELMORA_OUTCOME@", Texts(kRunOutcomes)},
      {"@VELMORA_GATE@", Texts(kGateVerdicts)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string paragraph = Between(catalog, c.entry, "\n\n");
    ASSERT_FALSE(paragraph.empty());
    std::set<std::string> words;
    const std::regex word("[a-z]+(-[a-z]+)*");
    for (auto it =
             std::sregex_iterator(paragraph.begin(), paragraph.end(), word);
         it != std::sregex_iterator(); ++it) {
      if (c.values.count(it->str())) words.insert(it->str());
    }
    EXPECT_EQ(words, c.values);
  }
}

}  // namespace
}  // namespace velmora::journal_schema
