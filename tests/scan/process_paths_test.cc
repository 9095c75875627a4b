#include "scan/process_paths.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

// A path of exactly `length` units under C:\.
WideString PathOfLength(std::size_t length) {
  WideString path = u"C:\\";
  path.append(length - path.size() - 4, u'a');
  return path + u".exe";
}

class SnapshotProcessPathsTest : public ::testing::Test {
 protected:
  void Add(DWORD id, const WideString& image, bool open_fails = false,
           bool query_fails = false) {
    platform_.processes.push_back({id, image, open_fails, query_fails});
  }
  bool Snapshot() {
    const bool result = SnapshotProcessPaths(platform_, paths_);
    EXPECT_TRUE(platform_.AllHandlesClosed());
    return result;
  }

  FakePlatform platform_;
  ProcessPathSet paths_ = {u"stale"};
};

TEST_F(SnapshotProcessPathsTest, CollectsEveryReadablePath) {
  const WideString longest = PathOfLength(259);
  const WideString too_long = PathOfLength(260);
  Add(0, u"C:\\idle.exe");
  Add(4, u"C:\\Apps\\player.exe");
  Add(8, u"C:\\Apps\\player.exe");  // a second instance
  Add(12, u"C:\\Apps\\PLAYER.exe");
  Add(16, u"C:\\refused.exe", /*open_fails=*/true);
  Add(20, u"C:\\no-image.exe", false, /*query_fails=*/true);
  Add(24, u"");
  Add(28, longest);
  Add(32, too_long);
  Add(36, u"C:\\Velmora\\Velmora.exe");

  EXPECT_TRUE(Snapshot());
  EXPECT_EQ(paths_,
            (ProcessPathSet{u"C:\\Apps\\PLAYER.exe", u"C:\\Apps\\player.exe",
                            longest, u"C:\\Velmora\\Velmora.exe"}));

  // Identifier 0 is never opened; everything else is, with the limited
  // query right only and without inheritance.
  ASSERT_EQ(platform_.open_process_calls.size(), 9u);
  for (const auto& call : platform_.open_process_calls) {
    EXPECT_NE(call.process_id, 0u);
    EXPECT_EQ(call.desired_access, kProcessQueryLimitedInformation);
    EXPECT_EQ(call.inherit_handle, 0);
  }
  for (const auto& call : platform_.query_calls) {
    EXPECT_EQ(call.flags, 0u);
    EXPECT_EQ(call.size, 260u);
  }
}

// The platform names the room a path gets: Windows' 260 units keep out
// longer paths, a larger capacity lets them in, and the query is offered
// exactly that capacity.
TEST(SnapshotCapacityTest, PathsFitTheCapacityThePlatformNames) {
  struct Case {
    DWORD capacity;
    std::size_t length;
    bool seen;
  };
  const Case cases[] = {
      {kMaxPath, 259, true}, {kMaxPath, 260, false}, {kMaxPath, 300, false},
      {4096, 260, true},     {4096, 300, true},      {4096, 4095, true},
      {4096, 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.length);
    FakePlatform platform;
    platform.image_path_capacity = c.capacity;
    platform.processes.push_back({4, PathOfLength(c.length)});
    ProcessPathSet paths;
    EXPECT_TRUE(SnapshotProcessPaths(platform, paths));
    EXPECT_EQ(paths.size(), c.seen ? 1u : 0u);
    ASSERT_EQ(platform.query_calls.size(), 1u);
    EXPECT_EQ(platform.query_calls[0].size, c.capacity);
    EXPECT_TRUE(platform.AllHandlesClosed());
  }
}

TEST_F(SnapshotProcessPathsTest, NoSnapshotLeavesTheSetEmpty) {
  Add(4, u"C:\\a.exe");
  for (Handle failure : {kNullHandle, kInvalidHandleValue}) {
    SCOPED_TRACE(failure);
    platform_.snapshot_fails = true;
    platform_.snapshot_failure = failure;
    paths_ = {u"stale"};
    EXPECT_FALSE(Snapshot());
    EXPECT_TRUE(paths_.empty());
    EXPECT_TRUE(platform_.closed_handles.empty());
  }
}

TEST_F(SnapshotProcessPathsTest, NoFirstEntryClosesTheSnapshot) {
  Add(4, u"C:\\a.exe");
  platform_.first_entry_fails = true;
  EXPECT_FALSE(Snapshot());
  EXPECT_TRUE(paths_.empty());
  EXPECT_EQ(platform_.closed_handles.size(), 1u);
}

TEST_F(SnapshotProcessPathsTest, EmptyListIsAFailure) {
  EXPECT_FALSE(Snapshot());
  EXPECT_TRUE(paths_.empty());
}

TEST_F(SnapshotProcessPathsTest, ProcessGoneAfterTheSnapshotIsSkipped) {
  Add(4, u"C:\\a.exe");
  Add(8, u"C:\\b.exe");
  // The fake opens processes from its live table: drop one between the
  // snapshot and its open by failing the open, as an ended process does.
  platform_.processes[0].open_fails = true;
  EXPECT_TRUE(Snapshot());
  EXPECT_EQ(paths_, (ProcessPathSet{u"C:\\b.exe"}));
}

class OutcomeRecorder : public ScanObserver {
 public:
  void OnProcess(DWORD id, ProcessOutcome outcome,
                 const WideString& path) override {
    seen.push_back({id, outcome, path});
  }
  struct Seen {
    DWORD id;
    ProcessOutcome outcome;
    WideString path;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
};

TEST_F(SnapshotProcessPathsTest, ObserverHearsOfEveryEntry) {
  using O = ProcessOutcome;
  Add(0, u"C:\\idle.exe");
  Add(4, u"C:\\a.exe");
  Add(8, u"C:\\a.exe");
  Add(12, u"C:\\refused.exe", /*open_fails=*/true);
  Add(16, u"C:\\gone.exe", false, /*query_fails=*/true);
  Add(20, u"");
  Add(24, PathOfLength(260));
  OutcomeRecorder recorder;
  EXPECT_TRUE(SnapshotProcessPaths(platform_, paths_, &recorder));
  EXPECT_EQ(recorder.seen, (std::vector<OutcomeRecorder::Seen>{
                               {0, O::kIdZero, u""},
                               {4, O::kAdded, u"C:\\a.exe"},
                               {8, O::kDuplicate, u"C:\\a.exe"},
                               {12, O::kOpenFailed, u""},
                               {16, O::kQueryFailed, u""},
                               {20, O::kEmptyPath, u""},
                               {24, O::kQueryFailed, u""}}));
  EXPECT_EQ(paths_, (ProcessPathSet{u"C:\\a.exe"}));
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

}  // namespace
}  // namespace velmora
