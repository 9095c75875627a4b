#include "platform/linux/facts/program_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text_codec.h"

namespace velmora::program_file {
namespace {

namespace fs = std::filesystem;

// A folder of programs: a binary, links to it, scripts and a plain file.
class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-program-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/other");
    Write("bin/tool",
          "\x7f"
          "ELF...",
          true);
    fs::create_symlink(dir_ + "/bin/tool", dir_ + "/other/absolute");
    fs::create_symlink("../bin/tool", dir_ + "/other/relative");
    fs::create_symlink("relative", dir_ + "/other/chain");
    fs::create_symlink(dir_ + "/bin", dir_ + "/linked-folder");
    Write("bin/job.py", "#!/usr/bin/env python3\nprint()\n", true);
    Write("bin/run", "#! /bin/sh -e\r\n", true);
    Write("bin/long", "#!" + std::string(300, 'x'), true);
    Write("bin/data", "hello\n", false);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes, bool exec) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    fs::permissions(dir_ + "/" + name,
                    exec ? fs::perms::owner_all : fs::perms::owner_read);
  }

  std::string dir_;
};

TEST_F(ProgramFileTest, FollowsLinksAndReadsTheScriptLine) {
  struct Case {
    std::string name;  // "@" stands for the folder
    bool found;
    std::string real;  // "@" stands for the folder
    bool script;
    std::string first_line;
  };
  const Case cases[] = {
      {"@/bin/tool", true, "@/bin/tool", false, ""},
      {"@/other/absolute", true, "@/bin/tool", false, ""},
      {"@/other/relative", true, "@/bin/tool", false, ""},
      {"@/other/chain", true, "@/bin/tool", false, ""},
      {"@/linked-folder/tool", true, "@/bin/tool", false, ""},
      {"@/bin/job.py", true, "@/bin/job.py", true, "/usr/bin/env python3"},
      {"@/bin/run", true, "@/bin/run", true, " /bin/sh -e\r"},
      // The kernel reads 256 bytes: the line is cut there.
      {"@/bin/long", true, "@/bin/long", true, std::string(254, 'x')},
      {"@/bin/data", true, "@/bin/data", false, ""},
      // Found on the search path, the first folder that has it winning.
      {"tool", true, "@/bin/tool", false, ""},
      {"absolute", true, "@/bin/tool", false, ""},
      {"data", false, "", false, ""},  // not executable
      {"@/bin/missing", false, "", false, ""},
      {"@/bin", false, "", false, ""},     // a folder
      {"bin/tool", false, "", false, ""},  // relative: never resolved
      {"missing", false, "", false, ""},
  };
  auto at = [&](std::string text) {
    if (text.starts_with("@")) text = dir_ + text.substr(1);
    return text;
  };
  const std::string search =
      "relative-folder::" + dir_ + "/bin:" + dir_ + "/other";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFile file = Inspect(at(c.name), search);
    EXPECT_EQ(file.found, c.found);
    EXPECT_EQ(file.real_path, DecodeUtf8(c.found ? at(c.real) : ""));
    EXPECT_EQ(file.script, c.script);
    EXPECT_EQ(file.first_line, c.first_line);
  }
}

}  // namespace
}  // namespace velmora::program_file
