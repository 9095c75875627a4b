#include "app/run.h"

#include <gtest/gtest.h>

#include "config/config_file.h"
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

// A file that exists but cannot be read lists programs nobody can see: the
// run stops before the snapshot. A file that is not there means no filters,
// as it always has.
TEST(RunConfigurationTest, OnlyAMissingFileMeansNoFilters) {
  struct Case {
    const char* name;
    FakePlatform::File file;
    bool present;
    std::optional<ConfigFault> fault;  // set: no request
  };
  auto failing = [](DWORD error) {
    FakePlatform::File file;
    file.open_fails = true;
    file.open_error = error;
    return file;
  };
  FakePlatform::File folder;
  folder.directory = true;
  FakePlatform::File unreadable_bytes;
  unreadable_bytes.bytes = "[filters]\r\nplayer.exe\r\n";
  unreadable_bytes.read_fails = true;
  FakePlatform::File tiny;
  tiny.bytes = "a.e";
  FakePlatform::File huge;
  huge.bytes = "[filters]\r\nplayer.exe\r\n";
  huge.size = kMaxConfigBytes + 1;
  const Case cases[] = {
      {"missing", {}, false, std::nullopt},
      {"held open by another process", failing(kErrorSharingViolation), true,
       ConfigFault::kHeldOpen},
      {"locked", failing(kErrorLockViolation), true, ConfigFault::kHeldOpen},
      {"access denied", failing(kErrorAccessDenied), true,
       ConfigFault::kAccessDenied},
      {"an error the provider cannot name", failing(kErrorUnknown), true,
       ConfigFault::kOpenFailed},
      {"a folder", folder, true, ConfigFault::kDirectory},
      {"the read fails", unreadable_bytes, true, ConfigFault::kReadFailed},
      {"three bytes, read and empty as before", tiny, true, std::nullopt},
      {"over the size limit, as before", huge, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.present) platform.files[kConfigPath] = c.file;
    platform.processes.push_back({8, u"C:\\Apps\\Player\\player.exe"});
    class Recorder : public RunObserver {
     public:
      void OnDecision(std::size_t, std::size_t,
                      const std::optional<Veto>&) override {
        ++decisions;
      }
      void OnUnreadableConfiguration(const ConfigFileStatus& s) override {
        status = s;
      }
      int decisions = 0;
      std::optional<ConfigFileStatus> status;
    } recorder;
    EXPECT_EQ(velmora::Run(platform, VetoSearch::kFilterByFilter, &recorder),
              0);
    EXPECT_TRUE(platform.AllHandlesClosed());
    // The opening itself stays as it was: read-only, without sharing.
    ASSERT_EQ(platform.create_file_calls.size(), 1u);
    EXPECT_EQ(platform.create_file_calls[0].share_mode, 0u);
    if (c.fault) {
      EXPECT_TRUE(platform.suspend_calls.empty());
      EXPECT_TRUE(platform.events.empty()) << "no snapshot, no release";
      EXPECT_EQ(recorder.decisions, 0);
      ASSERT_TRUE(recorder.status.has_value());
      EXPECT_EQ(recorder.status->state, ConfigFileState::kUnreadable);
      EXPECT_EQ(recorder.status->fault, *c.fault);
    } else {
      EXPECT_EQ(platform.suspend_calls, (std::vector<SuspendCall>{{0, 0, 0}}));
      EXPECT_EQ(recorder.decisions, 1);
      EXPECT_FALSE(recorder.status.has_value());
    }
  }
}

// The right to read other users' processes ends with the snapshot, before
// any filter is tried and before the request; when it cannot be given up,
// nothing is matched and nothing is asked.
TEST(RunProcessAccessTest, GivenUpAfterTheSnapshotOrNoRequest) {
  for (VetoSearch search :
       {VetoSearch::kPairByPair, VetoSearch::kFilterByFilter}) {
    for (const BOOL released : {1, 0}) {
      SCOPED_TRACE(std::string(search == VetoSearch::kPairByPair
                                   ? "pair by pair"
                                   : "filter by filter") +
                   (released ? ", released" : ", kept"));
      FakePlatform platform;
      platform.files[kConfigPath].bytes = "[filters]\r\nplayer.exe\r\n";
      platform.processes.push_back({4, u"C:\\Windows\\explorer.exe"});
      platform.release_access_result = released;
      class Recorder : public RunObserver {
       public:
        void OnDecision(std::size_t, std::size_t,
                        const std::optional<Veto>&) override {
          ++decisions;
        }
        void OnProcessAccessKept(std::size_t p) override { kept_paths = p; }
        int decisions = 0;
        std::optional<std::size_t> kept_paths;
      } recorder;
      EXPECT_EQ(velmora::Run(platform, search, &recorder), 0);
      EXPECT_TRUE(platform.AllHandlesClosed());
      if (released) {
        EXPECT_EQ(platform.events,
                  (std::vector<std::string>{"snapshot", "close-snapshot",
                                            "release", "suspend"}));
        EXPECT_EQ(recorder.decisions, 1);
        EXPECT_FALSE(recorder.kept_paths.has_value());
      } else {
        EXPECT_EQ(platform.events,
                  (std::vector<std::string>{"snapshot", "close-snapshot",
                                            "release"}));
        EXPECT_EQ(recorder.decisions, 0);
        EXPECT_EQ(recorder.kept_paths, std::optional<std::size_t>(1));
      }
    }
  }
}

// Records what a run tells its observer.
class RunRecorder : public RunObserver {
 public:
  void OnDecision(std::size_t f, std::size_t p,
                  const std::optional<Veto>& v) override {
    filters = f;
    paths = p;
    veto = v;
    ++decisions;
  }
  void OnRequest(bool h, bool a) override { requests.push_back({h, a}); }
  std::size_t filters = 0, paths = 0;
  std::optional<Veto> veto;
  int decisions = 0;
  std::vector<std::pair<bool, bool>> requests;
};

// Both searches make the same platform calls and the same request, and each
// tells the observer what the decision rests on.
TEST(RunSearchTest, BothSearchesDecideAlikeAndTheObserverHearsWhy) {
  struct Case {
    const char* name;
    std::string config;
    WideString arguments;
    std::vector<WideString> running;
    BOOL accepted;
    std::optional<std::pair<WideString, WideString>> veto;
    std::vector<SuspendCall> calls;
  };
  const Case cases[] = {
      {"no configuration",
       "",
       u"",
       {u"C:\\a.exe"},
       1,
       std::nullopt,
       {{0, 0, 0}}},
      {"refused hibernation",
       "[filters]\nb.exe\n",
       u"-h",
       {u"C:\\a.exe"},
       0,
       std::nullopt,
       {{1, 0, 0}}},
      {"veto names the first pair",
       "[filters]\nb.exe\na.exe\n",
       u"",
       {u"C:\\b.exe", u"C:\\a.exe"},
       1,
       std::make_pair(WideString(u"C:\\a.exe"), WideString(u"a\\.exe")),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<SuspendCall>> calls;
    for (VetoSearch search :
         {VetoSearch::kPairByPair, VetoSearch::kFilterByFilter}) {
      SCOPED_TRACE(search == VetoSearch::kPairByPair ? "pair by pair"
                                                     : "filter by filter");
      FakePlatform platform;
      if (!c.config.empty()) platform.files[kConfigPath].bytes = c.config;
      platform.command_line =
          u"\"C:\\Program Files\\Velmora\\Velmora.exe\" " + c.arguments;
      DWORD id = 4;
      for (const WideString& path : c.running) {
        platform.processes.push_back({id += 4, path});
      }
      platform.suspend_result = c.accepted;
      RunRecorder recorder;
      EXPECT_EQ(velmora::Run(platform, search, &recorder), 0);
      EXPECT_TRUE(platform.AllHandlesClosed());
      calls.push_back(platform.suspend_calls);

      if (c.calls.empty()) {
        EXPECT_TRUE(recorder.requests.empty());
      } else {
        ASSERT_EQ(recorder.requests.size(), 1u);
        EXPECT_EQ(recorder.requests[0].first, c.calls[0].hibernate == 1);
        EXPECT_EQ(recorder.requests[0].second, c.accepted != 0);
      }
      EXPECT_EQ(recorder.decisions, 1);
      EXPECT_EQ(recorder.paths, c.running.size());
      ASSERT_EQ(recorder.veto.has_value(), c.veto.has_value());
      if (c.veto) {
        EXPECT_EQ(recorder.veto->path, c.veto->first);
        EXPECT_EQ(recorder.veto->filter, c.veto->second);
        EXPECT_EQ(recorder.filters, 2u);
      }
    }
    EXPECT_EQ(calls[0], c.calls);
    EXPECT_EQ(calls[1], c.calls);
  }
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
         {VetoSearch::kPairByPair, VetoSearch::kFilterByFilter}) {
      SCOPED_TRACE(std::string(c.name) + (search == VetoSearch::kPairByPair
                                              ? ", pair by pair"
                                              : ", filter by filter"));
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
