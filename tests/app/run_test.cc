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

// The Linux entry point decides with each filter compiled once; whatever is
// running, it must make the same request as the Windows program's search.
TEST(RunVetoSearchTest, BothSearchesMakeTheSameRequest) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<WideString> images;
    std::vector<SuspendCall> expected;
  };
  const Case cases[] = {
      {"no configuration", "", {u"C:\\a.exe"}, {{0, 0, 0}}},
      {"veto by a later filter on an earlier path",
       "[filters]\r\nzzz\r\nregexp:^c:\\\\a\r\n",
       {u"C:\\b\\zzz.exe", u"C:\\a.exe"},
       {}},
      {"refused pattern never vetoes",
       "[filters]\r\nregexp:(\r\n",
       {u"C:\\(.exe"},
       {{0, 0, 0}}},
      {"nothing matches",
       "[filters]\r\nplayer.exe\r\n*\\games\\*\r\n",
       {u"C:\\Windows\\explorer.exe", u"D:\\Tools\\x.exe"},
       {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    for (VetoSearch search :
         {VetoSearch::kPairByPair, VetoSearch::kEachFilterOnce}) {
      SCOPED_TRACE(std::string(c.name) + (search == VetoSearch::kPairByPair
                                              ? ", pair by pair"
                                              : ", each filter once"));
      FakePlatform platform;
      if (!c.config.empty()) platform.files[kConfigPath].bytes = c.config;
      DWORD id = 4;
      for (const WideString& image : c.images) {
        platform.processes.push_back({id, image});
        id += 4;
      }
      EXPECT_EQ(velmora::Run(platform, search), 0);
      EXPECT_EQ(platform.suspend_calls, c.expected);
      EXPECT_TRUE(platform.AllHandlesClosed());
    }
  }
}

}  // namespace
}  // namespace velmora
