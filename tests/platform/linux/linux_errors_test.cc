#include "platform/linux/linux_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmora::linux_errors {
namespace {

TEST(LinuxErrorTest, ErrnoValuesMapOntoWindowsCodes) {
  EXPECT_EQ(WindowsErrorFromErrno(ENOENT), kErrorFileNotFound);
  EXPECT_EQ(WindowsErrorFromErrno(ENOTDIR), kErrorPathNotFound);
  EXPECT_EQ(WindowsErrorFromErrno(EACCES), kErrorAccessDenied);
  EXPECT_EQ(WindowsErrorFromErrno(EPERM), kErrorAccessDenied);
  EXPECT_EQ(WindowsErrorFromErrno(EISDIR), kErrorAccessDenied);
  EXPECT_EQ(WindowsErrorFromErrno(EIO), kErrorUnknown);
}

}  // namespace
}  // namespace velmora::linux_errors
