#include "platform/linux/linux_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace velmora {
namespace {

using namespace linux_formats;

// --- Command line ----------------------------------------------------------

TEST(LinuxCommandLineTest, ArgumentsPortionIsExactlyTheJoinedArguments) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    std::u16string line;
    std::u16string arguments;
  };
  const Case cases[] = {
      {"no arguments",
       {"/opt/velmora/velmora"},
       u"\"/opt/velmora/velmora\"",
       u""},
      {"option",
       {"/opt/velmora/velmora", "-h"},
       u"\"/opt/velmora/velmora\" -h",
       u"-h"},
      {"folder with blanks and -h, no arguments",
       {"/tmp/My -h Apps/velmora"},
       u"\"/tmp/My -h Apps/velmora\"",
       u""},
      {"folder with blanks and -h, with arguments",
       {"/tmp/My -h Apps/velmora", "x", "-hibernate"},
       u"\"/tmp/My -h Apps/velmora\" x -hibernate",
       u"x -hibernate"},
      {"arguments joined by single spaces",
       {"v", "a b", "c"},
       u"\"v\" a b c",
       u"a b c"},
      {"a tab inside an argument is kept",
       {"v", "-h\tx"},
       u"\"v\" -h\tx",
       u"-h\tx"},
      {"quotes in the program name are dropped",
       {"/tmp/a\"b c/v", "x"},
       u"\"/tmp/ab c/v\" x",
       u"x"},
      {"quotes in an argument are kept",
       {"v", "\"-h\""},
       u"\"v\" \"-h\"",
       u"\"-h\""},
      {"an empty argument", {"v", ""}, u"\"v\" ", u""},
      {"UTF-8 decoded, malformed bytes replaced",
       {"/tmp/caf\xC3\xA9", "\xFF"},
       u"\"/tmp/caf\u00E9\" \uFFFD",
       u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string line =
        BuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line, c.line);
    const char16_t* args = FindArguments(line.c_str());
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(std::u16string(args), c.arguments);
    // What velmora-check hands over as Velmora's arguments is the same text.
    if (!c.argv.empty()) {
      EXPECT_EQ(
          JoinArguments(static_cast<int>(c.argv.size()) - 1, c.argv.data() + 1),
          c.arguments);
    }
  }
}

TEST(LinuxCommandLineTest, MissingProgramNameGivesEmptyQuotes) {
  EXPECT_EQ(BuildCommandLine(0, nullptr), u"\"\"");
  const char* argv[] = {nullptr};
  EXPECT_EQ(BuildCommandLine(0, argv), u"\"\"");
}

TEST(LinuxCommandLineTest, FindArgumentsSkipsQuotedBlanks) {
  struct Case {
    const char16_t* line;
    const char16_t* arguments;
  };
  const Case cases[] = {
      {u"", u""},
      {u"prog", u""},
      {u"prog a b", u"a b"},
      {u"\"a b\" c", u"c"},
      {u"\"a b c", u""},  // an unclosed quote runs to the end
      {u"a\"b c\"d e", u"e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.line));
    EXPECT_EQ(std::u16string(FindArguments(c.line)), c.arguments);
  }
  EXPECT_EQ(FindArguments(nullptr), nullptr);
}

// --- Paths -----------------------------------------------------------------

TEST(LinuxPathTest, RemoveFileSpecLeavesTheDirectory) {
  struct Case {
    std::u16string path, expected;
    bool removed;
  };
  const Case cases[] = {
      {u"/opt/velmora/velmora", u"/opt/velmora", true},
      {u"/velmora", u"/", true},
      {u"/", u"/", false},
      {u"velmora", u"", true},
      {u"", u"", false},
      {u"/a/b/", u"/a/b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.path));
    std::u16string buffer = c.path;
    buffer.resize(kMaxPath, u'\0');
    EXPECT_EQ(RemoveFileSpec(buffer.data()), c.removed);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
}

TEST(LinuxPathTest, AppendPathPutsExactlyOneSlash) {
  struct Case {
    std::u16string path, more, expected;
  };
  const Case cases[] = {
      {u"/opt/velmora", u"Velmora.ini", u"/opt/velmora/Velmora.ini"},
      {u"/", u"Velmora.ini", u"/Velmora.ini"},
      {u"/a/", u"x", u"/a/x"},
      {u"/a", u"//x", u"/a/x"},
      {u"/a", u"", u"/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.path + u" + " + c.more));
    std::u16string buffer = c.path;
    buffer.resize(kMaxPath, u'\0');
    EXPECT_TRUE(AppendPath(buffer.data(), c.more.c_str()));
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
}

TEST(LinuxPathTest, AppendPathKeepsTheBufferWhenTheResultDoesNotFit) {
  // "/" + "Velmora.ini" is 12 units; with the NUL the result may be 260.
  for (std::size_t dir_length : {std::size_t{247}, std::size_t{248}}) {
    SCOPED_TRACE(dir_length);
    const std::u16string dir = u"/" + std::u16string(dir_length - 1, u'd');
    std::u16string buffer = dir;
    buffer.resize(kMaxPath, u'\0');
    const bool fits = dir_length + 12 + 1 <= kMaxPath;
    EXPECT_EQ(AppendPath(buffer.data(), u"Velmora.ini"), fits);
    EXPECT_EQ(std::u16string(buffer.c_str()),
              fits ? dir + u"/Velmora.ini" : dir);
  }
}

TEST(LinuxPathTest, CopyTruncatedAlwaysTerminates) {
  struct Case {
    DWORD size;
    std::u16string written;
  };
  const Case cases[] = {{10, u"/a/bc"}, {6, u"/a/bc"}, {5, u"/a/b"}, {1, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::u16string out(12, u'#');
    EXPECT_EQ(CopyTruncated(u"/a/bc", out.data(), c.size), c.written.size());
    EXPECT_EQ(std::u16string(out.c_str()), c.written);
  }
  std::u16string untouched(4, u'#');
  EXPECT_EQ(CopyTruncated(u"/a/bc", untouched.data(), 0), 0u);
  EXPECT_EQ(untouched, u"####");
}

// --- /proc formats ---------------------------------------------------------

TEST(LinuxProcTest, OnlyNumericEntriesAreProcesses) {
  struct Case {
    const char* name;
    std::optional<DWORD> id;
  };
  const Case cases[] = {
      {"1", 1u},
      {"4194304", 4194304u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999", std::nullopt},
      {"0", std::nullopt},
      {"007", std::nullopt},
      {"self", std::nullopt},
      {"thread-self", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseProcEntryName(c.name), c.id);
  }
}

TEST(LinuxProcTest, DeletedMarkerIsDroppedUnlessItIsTheName) {
  struct Case {
    const char* link;
    bool link_names_image;
    const char* path;
  };
  const Case cases[] = {
      {"/usr/bin/player", false, "/usr/bin/player"},
      {"/usr/bin/player (deleted)", false, "/usr/bin/player"},
      {"/usr/bin/player (deleted) (deleted)", false,
       "/usr/bin/player (deleted)"},
      {"/usr/bin/player (deleted)", true, "/usr/bin/player (deleted)"},
      {"/usr/bin/player(deleted)", false, "/usr/bin/player(deleted)"},
      {"/usr/bin/player (deleted).bin", false, "/usr/bin/player (deleted).bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(ImagePathFromLink(c.link, c.link_names_image), c.path);
  }
}

}  // namespace
}  // namespace velmora
