#include "scan/process_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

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

// A query that writes exactly what a test scripts, one answer per call, and
// records what SnapshotProcessPaths itself wrote into the buffer between
// two calls: every unit of the room offered that differs from what the
// query left there at the end of the previous call.
class ScriptedQueryPlatform : public FakePlatform {
 public:
  struct Answer {
    WideString units;  // written from the start, a NUL only where scripted
    DWORD reported;    // the length the query answers
    bool fails = false;
    // Fills the rest of the room offered with kSentinel, so that any unit
    // written there later shows.
    bool scribbles = false;
  };
  static constexpr char16_t kSentinel = u'\xFFFF';

  // Each answer comes from a process of its own, in order.
  void Script(std::vector<Answer> script) {
    answers_ = std::move(script);
    for (std::size_t i = 0; i < answers_.size(); ++i) {
      processes.push_back({static_cast<DWORD>(4 * (i + 1)), u"unused"});
    }
  }

  struct Write {
    std::size_t at;
    char16_t unit;
    bool operator==(const Write&) const = default;
    friend void PrintTo(const Write& write, std::ostream* out) {
      *out << "unit " << static_cast<unsigned>(write.unit) << " at "
           << write.at;
    }
  };
  // Before query i + 1: what was written since query i returned.
  std::vector<std::vector<Write>> writes_between;

  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override {
    query_calls.push_back({flags, *size});
    if (!left_.empty()) {
      std::vector<Write> writes;
      for (std::size_t i = 0; i < left_.size(); ++i) {
        if (exe_name[i] != left_[i]) writes.push_back({i, exe_name[i]});
      }
      writes_between.push_back(std::move(writes));
    }
    const Answer& answer = answers_.at(next_++);
    if (!answer.fails) {
      std::copy(answer.units.begin(), answer.units.end(), exe_name);
      if (answer.scribbles) {
        std::fill(exe_name + answer.units.size(), exe_name + *size, kSentinel);
      }
    }
    left_.assign(exe_name, exe_name + *size);
    if (answer.fails || process == kNullHandle) return 0;
    *size = answer.reported;
    return 1;
  }

 private:
  std::vector<Answer> answers_;
  std::size_t next_ = 0;
  WideString left_;
};

// Whatever the query answers, the text of a process is what its own query
// wrote: a longer path that an earlier process left in the buffer never
// shows through, whether the query writes its NUL, reports its length
// truthfully, or both. Its length is believed only up to the room offered.
TEST(SnapshotImageTextTest, NoLongerPathLeftInTheBufferLeaksIntoTheNext) {
  const WideString longer = u"C:\\Program Files\\Long Name\\longer.exe";
  struct Case {
    const char* name;
    ScriptedQueryPlatform::Answer next;
    WideString seen;  // nothing: an empty path, not added
  };
  const Case cases[] = {
      {"NUL and length", {WideString(u"C:\\a.exe\0", 9), 8}, u"C:\\a.exe"},
      {"NUL, no length", {WideString(u"C:\\a.exe\0", 9), 0}, u""},
      {"NUL, length too long",
       {WideString(u"C:\\a.exe\0", 9), 30},
       u"C:\\a.exe"},
      {"NUL, length beyond the room offered",
       {WideString(u"C:\\a.exe\0", 9), 100000},
       u"C:\\a.exe"},
      {"length, no NUL", {u"C:\\a.exe", 8}, u"C:\\a.exe"},
      {"length too short", {WideString(u"C:\\a.exe\0", 9), 4}, u"C:\\a"},
      {"an empty path with its NUL", {WideString(1, u'\0'), 0}, u""},
      {"an empty path, nothing written", {u"", 0}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedQueryPlatform platform;
    platform.image_path_capacity = 64;
    platform.Script(
        {{longer + u'\0', static_cast<DWORD>(longer.size())}, c.next});
    ProcessPathSet paths;
    EXPECT_TRUE(SnapshotProcessPaths(platform, paths));
    ProcessPathSet expected = {longer};
    if (!c.seen.empty()) expected.insert(c.seen);
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(platform.AllHandlesClosed());
  }
}

// Between two queries SnapshotProcessPaths writes at most one unit of the
// buffer, a NUL where the text of the earlier one ends, however the query
// answered: the buffer is never cleared per process.
TEST(SnapshotImageTextTest, WritesAtMostOneTerminatorPerProcess) {
  using Answer = ScriptedQueryPlatform::Answer;
  const DWORD capacity = 32;
  const WideString full(capacity, u'x');
  const std::vector<Answer> script = {
      {WideString(u"C:\\a.exe\0", 9), 8, false, true},
      {WideString(u"C:\\b.exe\0", 9), 30, false, true},  // too long
      {u"C:\\c.exe", 8, false, true},                    // no NUL
      {WideString(u"C:\\d.exe\0", 9), 4, false, true},   // too short
      {WideString(1, u'\0'), 0, false, true},            // empty
      {u"", 0, /*fails=*/true, true},
      {full, capacity, false, true},  // the whole room, no NUL
      {WideString(u"C:\\e.exe\0", 9), 100000, false, true},
      {WideString(u"C:\\last.exe\0", 12), 11, false, true},
  };
  ScriptedQueryPlatform platform;
  platform.image_path_capacity = capacity;
  platform.Script(script);
  ProcessPathSet paths;
  EXPECT_TRUE(SnapshotProcessPaths(platform, paths));
  EXPECT_TRUE(platform.AllHandlesClosed());
  EXPECT_EQ(paths,
            (ProcessPathSet{u"C:\\a.exe", u"C:\\b.exe", u"C:\\c.exe", u"C:\\d",
                            full, u"C:\\e.exe", u"C:\\last.exe"}));

  // The terminator goes where the text ends, min(reported, capacity); it
  // shows only where the query had not written a NUL there itself, and one
  // at the room's end lies beyond what the query is offered.
  using Write = ScriptedQueryPlatform::Write;
  const std::vector<std::vector<Write>> expected = {
      {}, {{30, u'\0'}}, {{8, u'\0'}}, {{4, u'\0'}}, {}, {}, {}, {},
  };
  EXPECT_EQ(platform.writes_between, expected);
}

}  // namespace
}  // namespace velmora
