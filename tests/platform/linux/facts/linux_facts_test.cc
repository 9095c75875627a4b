#include "platform/linux/facts/linux_facts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/text_codec.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What the object adds to the functions it hands over to: the arguments it
// refuses, the process folder it opens, and the environment it reads.
class LinuxFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-facts-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    had_path_ = path != nullptr;
  }
  void TearDown() override {
    if (had_path_) {
      ::setenv("PATH", saved_path_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
    fs::remove_all(dir_);
  }

  std::unique_ptr<SystemFacts> facts_ = NewLinuxSystemFacts();
  std::string dir_;
  std::string saved_path_;
  bool had_path_ = false;
};

TEST_F(LinuxFactsTest, DescribesAProcessByItsIdentifier) {
  ProcessDetails details;
  ASSERT_TRUE(
      facts_->DescribeProcess(static_cast<DWORD>(::getpid()), &details));
  EXPECT_FALSE(details.name.empty());
  EXPECT_EQ(details.access, ImageAccess::kReadable);

  // No process can have this identifier (above the kernel's PID_MAX_LIMIT).
  details.name = u"stale";
  ASSERT_TRUE(facts_->DescribeProcess(0xFFFFFFF0u, &details));
  EXPECT_EQ(details.name, u"");
  EXPECT_EQ(details.access, ImageAccess::kEnded);

  EXPECT_FALSE(facts_->DescribeProcess(0, &details));
  EXPECT_FALSE(
      facts_->DescribeProcess(static_cast<DWORD>(::getpid()), nullptr));
}

TEST_F(LinuxFactsTest, PrivilegeIsRootOrNot) {
  EXPECT_EQ(facts_->GetPrivilege(),
            ::geteuid() == 0 ? Privilege::kFull : Privilege::kLimited);
}

// A bare name is looked up on PATH as the shell would.
TEST_F(LinuxFactsTest, InspectsAProgramOnTheSearchPath) {
  const std::string program = dir_ + "/job";
  std::ofstream(program) << "#!/bin/sh -e\n";
  fs::permissions(program, fs::perms::owner_all);
  ::setenv("PATH", ("/nonexistent:" + dir_).c_str(), 1);
  ProgramFile file;
  ASSERT_TRUE(facts_->InspectProgram(u"job", &file));
  EXPECT_TRUE(file.found);
  EXPECT_EQ(EncodeUtf8(file.real_path), fs::canonical(program).string());
  EXPECT_TRUE(file.script);
  EXPECT_EQ(file.first_line, "/bin/sh -e");

  EXPECT_FALSE(facts_->InspectProgram(nullptr, &file));
  EXPECT_FALSE(facts_->InspectProgram(u"job", nullptr));
}

}  // namespace
}  // namespace velmora
