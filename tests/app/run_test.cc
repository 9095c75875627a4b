#include "app/run.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

using SuspendCall = FakePlatform::SuspendCall;

constexpr char16_t kConfigPath[] = u"C:\\Program Files\\Velmora\\Velmora.ini";

class RunTest : public ::testing::Test {
 protected:
  void SetConfig(std::string text) {
    platform_.files[kConfigPath].bytes = std::move(text);
  }
  void SetArguments(const WideString& arguments) {
    platform_.command_line =
        u"\"C:\\Program Files\\Velmora\\Velmora.exe\" " + arguments;
  }
  void AddProcess(DWORD id, const WideString& image) {
    platform_.processes.push_back({id, image});
  }

  FakePlatform platform_;
};

TEST_F(RunTest, NoConfigurationSleeps) {
  AddProcess(4, u"C:\\Apps\\Player\\player.exe");
  EXPECT_EQ(velmora::Run(platform_), 0);
  EXPECT_EQ(platform_.suspend_calls, (std::vector<SuspendCall>{{0, 0, 0}}));
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

TEST_F(RunTest, HibernateOptionAsksForHibernation) {
  SetArguments(u"-h");
  EXPECT_EQ(velmora::Run(platform_), 0);
  EXPECT_EQ(platform_.suspend_calls, (std::vector<SuspendCall>{{1, 0, 0}}));
}

TEST_F(RunTest, RunningListedProgramVetoes) {
  SetConfig("[filters]\r\nplayer.exe\r\n");
  SetArguments(u"-hibernate");
  AddProcess(4, u"C:\\Windows\\explorer.exe");
  AddProcess(8, u"C:\\Apps\\Player\\player.exe");
  EXPECT_EQ(velmora::Run(platform_), 0);
  EXPECT_TRUE(platform_.suspend_calls.empty());
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

TEST_F(RunTest, NothingListedRunningSleeps) {
  SetConfig("[filters]\r\nplayer.exe\r\n");
  AddProcess(4, u"C:\\Windows\\explorer.exe");
  EXPECT_EQ(velmora::Run(platform_), 0);
  EXPECT_EQ(platform_.suspend_calls, (std::vector<SuspendCall>{{0, 0, 0}}));
}

TEST_F(RunTest, FailedRequestStillExitsZero) {
  platform_.suspend_result = 0;
  EXPECT_EQ(velmora::Run(platform_), 0);
  EXPECT_EQ(platform_.suspend_calls.size(), 1u);
}

TEST_F(RunTest, FolderNamedLikeTheOptionDoesNotHibernate) {
  platform_.module_path = u"C:\\tools -h\\Velmora.exe";
  platform_.command_line = u"\"C:\\tools -h\\Velmora.exe\"";
  EXPECT_EQ(velmora::Run(platform_), 0);
  EXPECT_EQ(platform_.suspend_calls, (std::vector<SuspendCall>{{0, 0, 0}}));
}

}  // namespace
}  // namespace velmora
