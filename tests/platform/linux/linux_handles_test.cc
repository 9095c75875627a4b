#include "platform/linux/linux_handles.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmora::linux_handles {
namespace {

TEST(LinuxHandleTest, NoDescriptorMapsOntoAFailureValue) {
  for (int fd : {0, 1, 2, 1000, INT_MAX}) {
    SCOPED_TRACE(fd);
    const Handle handle = HandleFromFd(fd);
    EXPECT_NE(handle, kNullHandle);
    EXPECT_NE(handle, kInvalidHandleValue);
    EXPECT_EQ(FdFromHandle(handle), fd);
  }
}

TEST(LinuxHandleTest, ValuesNoDescriptorHasAreRefused) {
  for (Handle handle :
       {kNullHandle, kInvalidHandleValue, static_cast<Handle>(INT_MAX) + 2}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(FdFromHandle(handle), -1);
  }
}

TEST(LinuxHandleTest, ProcessHandlesLieApartFromEveryOtherValue) {
  for (Handle handle : {kFirstProcessHandle, kFirstProcessHandle + 1,
                        kInvalidHandleValue - 1}) {
    SCOPED_TRACE(handle);
    EXPECT_TRUE(IsProcessHandle(handle));
    EXPECT_EQ(FdFromHandle(handle), -1);
  }
  for (int fd : {0, 1, 1000, INT_MAX}) {
    SCOPED_TRACE(fd);
    EXPECT_FALSE(IsProcessHandle(HandleFromFd(fd)));
  }
  EXPECT_FALSE(IsProcessHandle(kNullHandle));
  EXPECT_FALSE(IsProcessHandle(kInvalidHandleValue));
}

TEST(LinuxHandleTest, ProcessHandleNumberingWrapsWithinItsRange) {
  EXPECT_EQ(NextProcessHandle(kFirstProcessHandle), kFirstProcessHandle + 1);
  // The last value before kInvalidHandleValue is followed by the first.
  EXPECT_EQ(NextProcessHandle(kInvalidHandleValue - 1), kFirstProcessHandle);
}

TEST(ProcessHandleTableTest, EachOpenIsAHandleOfItsOwnUntilClosed) {
  ProcessHandleTable table;
  const Handle first = table.Open(40);
  const Handle second = table.Open(40);
  EXPECT_EQ(first, kFirstProcessHandle);
  EXPECT_NE(second, first);
  EXPECT_TRUE(IsProcessHandle(second));
  EXPECT_EQ(table.Find(first), 40u);
  EXPECT_EQ(table.Find(kFirstProcessHandle + 7), std::nullopt);

  EXPECT_TRUE(table.Close(first));
  EXPECT_FALSE(table.Close(first));
  EXPECT_EQ(table.Find(first), std::nullopt);
  EXPECT_EQ(table.Find(second), 40u);
  // A closed value is not reused before the numbering wraps.
  EXPECT_NE(table.Open(8), first);
}

}  // namespace
}  // namespace velmora::linux_handles
