#include "tools/check/check_options.h"

#include <gtest/gtest.h>

namespace velmora::check {
namespace {

TEST(ParseCheckOptionsTest, AcceptedCommandLines) {
  struct Case {
    const char* name;
    std::vector<WideString> args;
    CheckOptions expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"flags",
       {u"--all", u"--verbose", u"--json"},
       {.all = true, .verbose = true, .json = true, .velmora_arguments = 3}},
      {"help", {u"--help"}, {.help = true, .velmora_arguments = 1}},
      {"-h is help before --", {u"-h"}, {.help = true, .velmora_arguments = 1}},
      {"-h after -- is Velmora's", {u"--", u"-h"}, {.velmora_arguments = 1}},
      {"version", {u"--version"}, {.version = true, .velmora_arguments = 1}},
      {"config, separate",
       {u"--config", u"D:\\a b.ini"},
       {.config = u"D:\\a b.ini", .velmora_arguments = 2}},
      {"config, joined",
       {u"--config=/tmp/x.ini"},
       {.config = u"/tmp/x.ini", .velmora_arguments = 1}},
      {"paths repeat in order",
       {u"--path", u"/usr/bin/vlc", u"--path=/opt/a b", u"--path", u"--all"},
       {.paths = {u"/usr/bin/vlc", u"/opt/a b", u"--all"},
        .velmora_arguments = 5}},
      {"velmora's arguments after --",
       {u"--json", u"--", u"-h", u"--json"},
       {.json = true, .velmora_arguments = 2}},
      {"-- at the end",
       {u"--all", u"--"},
       {.all = true, .velmora_arguments = 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckOptions options;
    std::string error;
    ASSERT_TRUE(ParseCheckOptions(c.args, &options, &error)) << error;
    EXPECT_EQ(options.help, c.expected.help);
    EXPECT_EQ(options.version, c.expected.version);
    EXPECT_EQ(options.config, c.expected.config);
    EXPECT_EQ(options.paths, c.expected.paths);
    EXPECT_EQ(options.all, c.expected.all);
    EXPECT_EQ(options.verbose, c.expected.verbose);
    EXPECT_EQ(options.json, c.expected.json);
    EXPECT_EQ(options.velmora_arguments, c.expected.velmora_arguments);
  }
}

TEST(ParseCheckOptionsTest, UsageErrors) {
  struct Case {
    std::vector<WideString> args;
    const char* error;
  };
  const Case cases[] = {
      {{u"--bogus"}, "unknown option '--bogus'"},
      {{u"-H"}, "unknown option '-H'"},
      {{u"--allx"}, "unknown option '--allx'"},
      {{u"--configx=a"}, "unknown option '--configx=a'"},
      {{u"stray"},
       "unexpected argument 'stray' (Velmora's own arguments go "
       "after --)"},
      {{u"--config"}, "--config needs a file name"},
      {{u"--config="}, "--config needs a file name"},
      {{u"--config", u"a", u"--config", u"b"},
       "--config may be given only once"},
      {{u"--path"}, "--path needs a non-empty path"},
      {{u"--path", u""}, "--path needs a non-empty path"},
      {{u"--path=\u00e9t\u00e9", u"caf\u00e9"},
       "unexpected argument 'caf\xC3\xA9' (Velmora's own arguments go after "
       "--)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CheckOptions options;
    std::string error;
    EXPECT_FALSE(ParseCheckOptions(c.args, &options, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(UsageTextTest, NamesEveryOption) {
  const std::string text = UsageText("velmora-check.exe");
  EXPECT_EQ(text.rfind("Usage: velmora-check.exe ", 0), 0u);
  for (const char* option : {"--config FILE", "--path PATH", "--all",
                             "--verbose", "--json", "--help", "--  "}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST(SplitWindowsArgumentsTest, FollowsTheRunTimesQuotingRules) {
  struct Case {
    const char* name;
    WideString text;
    std::vector<WideString> values;
    std::vector<std::size_t> ends;
  };
  const Case cases[] = {
      {"empty", u"", {}, {}},
      {"blanks only", u" \t ", {}, {}},
      {"plain", u"--all  --  -h", {u"--all", u"--", u"-h"}, {5, 9, 13}},
      {"quoted blank",
       u"--config \"C:\\My Files\\V.ini\" --",
       {u"--config", u"C:\\My Files\\V.ini", u"--"},
       {8, 28, 31}},
      {"quotes inside", u"a\"b c\"d", {u"ab cd"}, {7}},
      {"escaped quote", u"\\\"-h\\\"", {u"\"-h\""}, {6}},
      {"even backslashes", u"a\\\\\"b c\"", {u"a\\b c"}, {8}},
      {"backslashes alone", u"C:\\dir\\ x", {u"C:\\dir\\", u"x"}, {7, 9}},
      {"doubled quote inside quotes", u"\"a\"\"b\" c", {u"a\"b", u"c"}, {6, 8}},
      {"quoted dashes", u"\"--\" -h", {u"--", u"-h"}, {4, 7}},
      {"unterminated quote", u"\"a b", {u"a b"}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RawArgument> args = SplitWindowsArguments(c.text);
    std::vector<WideString> values;
    std::vector<std::size_t> ends;
    for (const RawArgument& a : args) {
      values.push_back(a.value);
      ends.push_back(a.end);
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(ends, c.ends);
  }
}

}  // namespace
}  // namespace velmora::check
