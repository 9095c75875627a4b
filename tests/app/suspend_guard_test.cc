#include "app/suspend_guard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

class MaySuspendTest : public ::testing::Test {
 protected:
  void AddProcesses(const std::vector<WideString>& images) {
    DWORD id = 4;
    for (const WideString& image : images) {
      platform_.processes.push_back({id, image});
      id += 4;
    }
  }

  FakePlatform platform_;
  SuspendGuard guard_;
};

TEST_F(MaySuspendTest, WorkedExample) {
  guard_.filters = {u"notepad\\.exe", u".*\\\\games\\\\.*",
                    u"^c:\\\\windows\\\\", u"caf\u00E9\\.exe"};
  AddProcesses({u"C:\\Windows\\System32\\NOTEPAD.EXE",
                u"C:\\Tools\\mynotepad.exe", u"C:\\Tools\\notepad_exe\\run.exe",
                u"D:\\Games\\Chess\\chess.exe", u"C:\\Windows\\explorer.exe",
                u"D:\\Backup\\c\\windows\\x.exe", u"C:\\Apps\\CAF\u00C9.EXE"});
  EXPECT_FALSE(guard_.MaySuspend(platform_));
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

TEST_F(MaySuspendTest, NoPathMatches) {
  guard_.filters = {u"notepad\\.exe", u".*\\\\games\\\\.*",
                    u"^c:\\\\windows\\\\", u"caf\u00E9\\.exe"};
  AddProcesses({u"C:\\Tools\\notepad_exe\\run.exe",
                u"D:\\Backup\\c\\windows\\x.exe", u"C:\\Apps\\CAF\u00C9.EXE"});
  EXPECT_TRUE(guard_.MaySuspend(platform_));
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

TEST_F(MaySuspendTest, EmptySetsNeverVeto) {
  AddProcesses({u"C:\\a.exe"});
  EXPECT_TRUE(guard_.MaySuspend(platform_));  // no filters

  guard_.filters = {u".*"};
  platform_.snapshot_fails = true;
  EXPECT_TRUE(guard_.MaySuspend(platform_));  // no paths
}

TEST_F(MaySuspendTest, MalformedFilterDoesNotStopTheOthers) {
  guard_.filters = {u"(", u"[", u"b\\.exe"};
  AddProcesses({u"C:\\a.exe", u"C:\\b.exe"});
  EXPECT_FALSE(guard_.MaySuspend(platform_));
  guard_.filters = {u"(", u"["};
  EXPECT_TRUE(guard_.MaySuspend(platform_));
}

TEST_F(MaySuspendTest, LeavesTheGuardUnchanged) {
  guard_.filters = {u"zzz"};
  guard_.hibernate = true;
  AddProcesses({u"C:\\a.exe"});
  EXPECT_TRUE(guard_.MaySuspend(platform_));
  EXPECT_EQ(guard_.filters, FilterSet{u"zzz"});
  EXPECT_TRUE(guard_.hibernate);
}

}  // namespace
}  // namespace velmora
