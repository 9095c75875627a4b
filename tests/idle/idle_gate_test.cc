#include "idle/idle_gate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace velmora::idle {
namespace {

using journal_schema::GateVerdict;

// The gate measures on CLOCK_MONOTONIC: now is 40 days after boot. The
// wall clock (for people) reads kWall now, unless a case steps it.
constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kHour = 60 * kMin;
constexpr std::uint64_t kNow = 40 * 24 * kHour;
constexpr std::uint64_t kWall = 1'800'000'000ULL * kSec;

// Moment `monotonic` on the wall clock, had it not been stepped.
std::uint64_t Wall(std::uint64_t monotonic) {
  return monotonic == 0 ? 0 : kWall - (kNow - monotonic);
}

IdleStatus Idle(std::uint64_t since) {
  IdleStatus status;
  status.reached = true;
  status.hints = {true, Wall(since), since};
  status.now_usec = kWall;
  status.now_monotonic_usec = kNow;
  return status;
}

IdleStatus InUse(std::vector<LoginSession> sessions,
                 std::vector<InhibitorLock> locks) {
  IdleStatus status = Idle(kNow - 90 * kMin);
  status.hints.idle_hint = false;
  status.sessions_listed = true;
  status.sessions = std::move(sessions);
  status.locks_listed = true;
  status.locks = std::move(locks);
  return status;
}

IdleStatus Unreached(const char* problem) {
  IdleStatus status;
  status.problem = problem;
  return status;
}

WakeStatus Woke(std::uint64_t at, bool sleeping = false) {
  WakeStatus wake;
  wake.reached = true;
  wake.woke_usec = Wall(at);
  wake.woke_monotonic_usec = at;
  wake.sleeping = sleeping;
  return wake;
}

WakeStatus WakeUnreached(const char* problem) {
  WakeStatus wake;
  wake.problem = problem;
  return wake;
}

const WakeStatus kNeverSlept = Woke(0);

TEST(JudgeIdlenessTest, Table) {
  LoginSession ann;
  ann.id = "3";
  ann.user = "ann";
  ann.seat = "seat0";
  ann.type = "x11";
  InhibitorLock player;
  player.what = "idle:sleep";
  player.who = "firefox";
  player.why = "Playing video";
  player.mode = "block";
  player.pid = 4242;
  struct Case {
    const char* name;
    std::optional<IdleStatus> idle;  // unset: the provider cannot tell
    std::optional<WakeStatus> wake;
    std::uint64_t needed;
    GateVerdict verdict;
    std::string message;
    std::optional<std::uint64_t> idle_for;
    std::vector<std::string> in_use;
    int wake_asked;
  };
  const Case cases[] = {
      {"idle long enough",
       Idle(kNow - 25 * kMin),
       kNeverSlept,
       20 * kMin,
       GateVerdict::kIdle,
       "velmora-idle: idle for 25 min (at least 20 min)",
       25 * kMin,
       {},
       1},
      {"not idle long enough",
       Idle(kNow - 5 * kMin),
       kNeverSlept,
       20 * kMin,
       GateVerdict::kNotYet,
       "velmora-idle: idle for 5 min, less than 20 min; skipping this run",
       5 * kMin,
       {},
       1},
      {"no session: logind gives no time",
       Idle(0),
       kNeverSlept,
       20 * kMin,
       GateVerdict::kIdle,
       "velmora-idle: idle (no session)",
       std::nullopt,
       {},
       1},
      {"idle all night, woken 3 seconds ago",
       Idle(kNow - 540 * kMin),
       Woke(kNow - 3 * kSec),
       20 * kSec,
       GateVerdict::kNotYet,
       "velmora-idle: woke 3 s ago, less than 20 s; skipping this run",
       3 * kSec,
       {},
       1},
      {"woken long enough ago",
       Idle(kNow - 540 * kMin),
       Woke(kNow - 25 * kSec),
       20 * kSec,
       GateVerdict::kIdle,
       "velmora-idle: idle for 25 s since the last wake (at least 20 s)",
       25 * kSec,
       {},
       1},
      {"a sleep under way counts as just woken",
       Idle(kNow - 540 * kMin),
       Woke(kNow - 25 * kSec, true),
       20 * kSec,
       GateVerdict::kNotYet,
       "velmora-idle: woke 0 s ago, less than 20 s; skipping this run",
       0,
       {},
       1},
      {"in use: every reason named, the wake not asked",
       InUse({ann}, {player}),
       std::nullopt,
       20 * kMin,
       GateVerdict::kBusy,
       "velmora-idle: in use: session 3 of ann on seat0 (x11) is in use; "
       "\"firefox\" (process 4242) holds an idle lock: \"Playing video\"; "
       "skipping this run",
       std::nullopt,
       {"session 3 of ann on seat0 (x11) is in use",
        "\"firefox\" (process 4242) holds an idle lock: \"Playing video\""},
       0},
      {"in use, logind names nothing",
       InUse({}, {}),
       kNeverSlept,
       20 * kMin,
       GateVerdict::kBusy,
       "velmora-idle: in use (logind names no session in use and no idle "
       "lock); skipping this run",
       std::nullopt,
       {},
       0},
      {"logind cannot be asked",
       Unreached("no system bus: No such file or directory"),
       kNeverSlept,
       20 * kMin,
       GateVerdict::kUnknown,
       "velmora-idle: cannot tell whether the machine is idle (no system "
       "bus: No such file or directory); skipping this run",
       std::nullopt,
       {},
       0},
      {"the provider cannot tell idleness",
       std::nullopt,
       kNeverSlept,
       20 * kMin,
       GateVerdict::kUnknown,
       "velmora-idle: cannot tell whether the machine is idle (the system "
       "does not say); skipping this run",
       std::nullopt,
       {},
       0},
      {"the last wake cannot be told",
       Idle(kNow - 25 * kMin),
       WakeUnreached("cannot read /run/velmora/last-wake: Permission denied"),
       20 * kMin,
       GateVerdict::kUnknown,
       "velmora-idle: cannot tell when the machine last woke (cannot read "
       "/run/velmora/last-wake: Permission denied); skipping this run",
       std::nullopt,
       {},
       1},
      {"the provider cannot tell the last wake",
       Idle(kNow - 25 * kMin),
       std::nullopt,
       20 * kMin,
       GateVerdict::kUnknown,
       "velmora-idle: cannot tell when the machine last woke (the system "
       "does not say); skipping this run",
       std::nullopt,
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform facts;
    facts.idle_status = c.idle;
    facts.wake_status = c.wake;
    const GateRecord record = JudgeIdleness(facts, c.needed);
    EXPECT_EQ(record.verdict, c.verdict);
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.wanted_usec, c.needed);
    EXPECT_EQ(record.idle_usec, c.idle_for);
    EXPECT_EQ(record.in_use, c.in_use);
    EXPECT_EQ(facts.idle_status_calls, 1);
    EXPECT_EQ(facts.wake_status_calls, c.wake_asked);
    // The gate only asks: it never requests anything.
    EXPECT_TRUE(facts.suspend_calls.empty());
  }
}

// The wall clock stepped after logind's stamp or after the wake (NTP at
// boot, an RTC kept in local time, date -s): the wall-clock times then
// disagree with the monotonic ones by the step, as logind's own
// IdleSinceHint would. The gate's answer follows the monotonic time alone.
TEST(JudgeIdlenessTest, AStepOfTheWallClockChangesNothing) {
  struct Case {
    const char* name;
    IdleStatus idle;
    WakeStatus wake;
    GateVerdict verdict;
    std::string message;
  };
  IdleStatus forward = Idle(kNow - 5 * kMin);
  forward.hints.idle_since_usec -= 3 * kHour;
  IdleStatus back = Idle(kNow - 25 * kMin);
  back.hints.idle_since_usec += 3 * kHour;
  WakeStatus woke_forward = Woke(kNow - 3 * kSec);
  woke_forward.woke_usec -= 3 * kHour;
  WakeStatus woke_back = Woke(kNow - 25 * kSec);
  woke_back.woke_usec += 3 * kHour;
  WakeStatus woke_back_long_ago = Woke(kNow - 25 * kMin);
  woke_back_long_ago.woke_usec += 3 * kHour;
  // Stepped back between the wake and logind's stamp: on the wall clock
  // the stamp comes first.
  IdleStatus after_wake = Idle(kNow - 10 * kSec);
  after_wake.hints.idle_since_usec -= 2 * kHour;
  const Case cases[] = {
      {"forward by 3 hours after logind's stamp", forward, Woke(0),
       GateVerdict::kNotYet,
       "velmora-idle: idle for 5 min, less than 20 min; skipping this run"},
      {"back by 3 hours after logind's stamp", back, Woke(0),
       GateVerdict::kIdle, "velmora-idle: idle for 25 min (at least 20 min)"},
      {"forward by 3 hours after a wake", Idle(kNow - 9 * kHour), woke_forward,
       GateVerdict::kNotYet,
       "velmora-idle: woke 3 s ago, less than 20 min; skipping this run"},
      {"back by 3 hours after a wake, idle enough since",
       Idle(kNow - 9 * kHour), woke_back_long_ago, GateVerdict::kIdle,
       "velmora-idle: idle for 25 min since the last wake (at least 20 min)"},
      {"back by 3 hours after a wake", Idle(kNow - 9 * kHour), woke_back,
       GateVerdict::kNotYet,
       "velmora-idle: woke 25 s ago, less than 20 min; skipping this run"},
      {"back by 2 hours between the wake and logind's stamp", after_wake,
       Woke(kNow - 25 * kMin), GateVerdict::kNotYet,
       "velmora-idle: idle for 10 s, less than 20 min; skipping this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform facts;
    facts.idle_status = c.idle;
    facts.wake_status = c.wake;
    const GateRecord record = JudgeIdleness(facts, 20 * kMin);
    EXPECT_EQ(record.verdict, c.verdict);
    EXPECT_EQ(record.message, c.message);
  }
}

TEST(JudgeIdlenessTest, ACapabilityKeptSkipsWithoutAsking) {
  const GateRecord record = CapabilityKept(20 * kMin);
  EXPECT_EQ(record.verdict, GateVerdict::kUnknown);
  EXPECT_EQ(record.message,
            "velmora-idle: cannot drop CAP_SYS_PTRACE; skipping this run");
  EXPECT_EQ(record.wanted_usec, 20 * kMin);
  EXPECT_EQ(record.idle_usec, std::nullopt);
}

}  // namespace
}  // namespace velmora::idle
