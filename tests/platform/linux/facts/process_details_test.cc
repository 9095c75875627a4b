#include "platform/linux/facts/process_details.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include "platform/text_codec.h"

namespace velmora::procfs {
namespace {

TEST(ImageAccessTest, ErrnoValuesMapOntoImageAccess) {
  EXPECT_EQ(ImageAccessFromErrno(EACCES), ImageAccess::kHidden);
  EXPECT_EQ(ImageAccessFromErrno(EPERM), ImageAccess::kHidden);
  EXPECT_EQ(ImageAccessFromErrno(ENOENT), ImageAccess::kEnded);
  EXPECT_EQ(ImageAccessFromErrno(EIO), ImageAccess::kUnknown);
}

// The folder of process `pid` as the provider opens it; -1 on failure.
int OpenProcessFolder(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid);
  return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string ShortName(pid_t pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  return name;
}

std::string OwnName() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_name : std::to_string(::getuid());
}

TEST(DescribeProcessTest, ThisProcessIsNamedOwnedAndReadable) {
  const int fd = OpenProcessFolder(::getpid());
  ASSERT_GE(fd, 0);
  const ProcessDetails details = DescribeProcess(fd);
  ::close(fd);
  EXPECT_EQ(EncodeUtf8(details.name), ShortName(::getpid()));
  EXPECT_EQ(EncodeUtf8(details.owner), OwnName());
  EXPECT_EQ(details.access, ImageAccess::kReadable);
}

// A child that has ended but is not yet reaped keeps its /proc folder, its
// name and its owner, but no longer has an image.
TEST(DescribeProcessTest, AnEndedProcessKeepsItsNameButNotItsImage) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string name = ShortName(child);
  const int fd = OpenProcessFolder(child);
  ::kill(child, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT),
            0);
  ASSERT_GE(fd, 0);
  const ProcessDetails details = DescribeProcess(fd);
  ::close(fd);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(EncodeUtf8(details.name), name);
  EXPECT_EQ(EncodeUtf8(details.owner), OwnName());
  EXPECT_EQ(details.access, ImageAccess::kEnded);
}

}  // namespace
}  // namespace velmora::procfs
