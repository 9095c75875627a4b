#include "app/hibernate_option.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

TEST(ParseHibernateOptionTest, Table) {
  struct Case {
    const char* name;
    WideString arguments;
    bool expected;
  };
  const Case cases[] = {
      {"empty", u"", false},
      {"short alone", u"-h", true},
      {"short upper case", u"-H", true},
      {"long mixed case", u"-HiBeRnAtE", true},
      {"long at the end", u"/quiet -hibernate", true},
      {"short then more", u"-h /x", true},
      {"slash short", u"/h", false},
      {"slash long", u"/hibernate", false},
      {"behind a letter", u"x-h", true},
      {"behind a hyphen", u"--hibernate", true},
      {"tab after", u"-h\tmore", false},
      {"quote after", u"\"-h\"", false},
      {"no-break space after", u"-h\u00A0", false},
      {"only the first short counts", u"-hx -h", false},
      {"long not followed, short not tried", u"-hibernatex -h", false},
      {"long searched first", u"-hx -hibernate", true},
      {"shortened long", u"-hib", false},
      {"shortened long 2", u"-hibernat", false},
      {"other letters are not folded", u"-\u0048\u0301", false},
      {"full-width H is not h", u"-\uFF28", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WideString before = c.arguments;
    EXPECT_EQ(ParseHibernateOption(c.arguments), c.expected);
    EXPECT_EQ(c.arguments, before);
  }
}

TEST(CommandLineArgumentsTest, TakesTextBehindTheProgramName) {
  struct Case {
    const char* name;
    std::optional<WideString> command_line;
    bool path_get_args_fails;
    WideString expected;
  };
  const Case cases[] = {
      {"null command line", std::nullopt, false, u""},
      {"null arguments", u"Velmora.exe -h", true, u""},
      {"no arguments", u"\"C:\\Velmora.exe\"", false, u""},
      {"arguments", u"Velmora.exe -h x", false, u"-h x"},
      {"quoted name with blanks and -h", u"\"C:\\my -h dir\\Velmora.exe\"",
       false, u""},
      {"quoted name then arguments", u"\"C:\\a b\\Velmora.exe\" -HIBERNATE",
       false, u"-HIBERNATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.command_line = c.command_line;
    platform.path_get_args_fails = c.path_get_args_fails;
    EXPECT_EQ(CommandLineArguments(platform), c.expected);
  }
}

}  // namespace
}  // namespace velmora
