#include "tools/check/now/verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::check {
namespace {

constexpr std::uint64_t kMin = 60ULL * 1000000;

// A schedule whose timer runs and whose service is found, as installed.
ScheduleFacts Running() {
  ScheduleFacts schedule;
  schedule.known = true;
  schedule.timer_unit = "velmora.timer";
  schedule.service_unit = "velmora.service";
  schedule.status.reached = true;
  schedule.status.timer_found = true;
  schedule.status.timer_file_state = "enabled";
  schedule.status.timer_active_state = "active";
  schedule.status.service_found = true;
  schedule.status.service_user = "_velmora";
  schedule.status.service_uid = 998;
  schedule.idle_time.usec = 20 * kMin;
  schedule.gate_known = true;
  schedule.idle.reached = true;
  schedule.gate = {idle::Verdict::kBusy, std::nullopt};
  return schedule;
}

TEST(VerdictTest, ForecastFollowsTheChainInOrder) {
  struct Case {
    const char* name;
    void (*change)(ScheduleFacts&);
    Forecast forecast;
  };
  const Case cases[] = {
      {"cannot tell", [](ScheduleFacts& s) { s.known = false; },
       Forecast::kUnknown},
      {"systemd not asked", [](ScheduleFacts& s) { s.status.reached = false; },
       Forecast::kUnknown},
      {"no timer", [](ScheduleFacts& s) { s.status.timer_found = false; },
       Forecast::kNoTimer},
      {"not enabled",
       [](ScheduleFacts& s) {
         s.status.timer_file_state = "disabled";
         s.status.timer_active_state = "inactive";
       },
       Forecast::kTimerNotEnabled},
      {"masked",
       [](ScheduleFacts& s) {
         s.status.timer_file_state = "masked";
         s.status.timer_active_state = "inactive";
       },
       Forecast::kTimerNotEnabled},
      {"enabled, stopped",
       [](ScheduleFacts& s) { s.status.timer_active_state = "inactive"; },
       Forecast::kTimerStopped},
      {"failed",
       [](ScheduleFacts& s) { s.status.timer_active_state = "failed"; },
       Forecast::kTimerStopped},
      {"running but not enabled: until the next boot",
       [](ScheduleFacts& s) { s.status.timer_file_state = "disabled"; },
       Forecast::kWhenIdle},
      {"no service", [](ScheduleFacts& s) { s.status.service_found = false; },
       Forecast::kNoService},
      {"bad idle time", [](ScheduleFacts& s) { s.idle_time.usec.reset(); },
       Forecast::kBadIdleTime},
      {"no logind", [](ScheduleFacts& s) { s.idle.reached = false; },
       Forecast::kGateCannotAsk},
      {"idle, but when it woke cannot be told",
       [](ScheduleFacts& s) {
         s.idle.hints.idle_hint = true;
         s.wake = {false, "no systemd", false, 0};
         s.gate = {idle::Verdict::kIdle, 25 * kMin};
       },
       Forecast::kGateCannotAsk},
      {"busy", [](ScheduleFacts&) {}, Forecast::kWhenIdle},
      {"not yet",
       [](ScheduleFacts& s) {
         s.gate = {idle::Verdict::kNotYet, 3 * kMin};
       },
       Forecast::kWhenIdle},
      {"idle",
       [](ScheduleFacts& s) {
         s.gate = {idle::Verdict::kIdle, 30 * kMin};
       },
       Forecast::kNextRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleFacts schedule = Running();
    c.change(schedule);
    EXPECT_EQ(ForecastOf(schedule), c.forecast);
  }
}

// logind lets the requesting user's own locks pass, never refuses for a
// delay lock, and holds off sleep only for locks that name it; an idle lock
// stops the gate instead.
TEST(VerdictTest, LocksAsLogindTreatsTheServicesRequest) {
  ScheduleFacts unknown_user = Running();
  unknown_user.status.service_uid.reset();
  const ScheduleFacts no_schedule;
  struct Case {
    InhibitorLock lock;
    const ScheduleFacts* schedule;
    LockEffect effect;
  };
  const ScheduleFacts running = Running();
  const Case cases[] = {
      {{"sleep", "backup", "", "block", 0, 1}, &running, LockEffect::kRefuses},
      {{"shutdown:sleep", "apt", "", "block", 1000, 1},
       &running,
       LockEffect::kRefuses},
      {{"sleep", "own", "", "block", 998, 1},
       &running,
       LockEffect::kOwnLockPasses},
      {{"sleep", "backup", "", "block", 0, 1},
       &unknown_user,
       LockEffect::kRefusesUnlessOwn},
      {{"sleep", "backup", "", "block", 0, 1},
       &no_schedule,
       LockEffect::kRefusesUnlessOwn},
      {{"sleep", "player", "", "delay", 0, 1}, &running, LockEffect::kDelays},
      {{"idle", "firefox", "", "block", 1000, 1},
       &running,
       LockEffect::kStopsGate},
      {{"idle", "mpv", "", "delay", 1000, 1}, &running, LockEffect::kNone},
      {{"sleep:idle", "both", "", "block", 1000, 1},
       &running,
       LockEffect::kRefuses},
      {{"shutdown", "apt", "", "block", 0, 1}, &running, LockEffect::kNone},
      {{"handle-suspend-key", "desk", "", "block", 1000, 1},
       &running,
       LockEffect::kNone},
      {{"sleepy", "odd", "", "block", 1000, 1}, &running, LockEffect::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock.what + " " + c.lock.who);
    EXPECT_EQ(EffectOf(c.lock, *c.schedule), c.effect);
  }
}

TEST(VerdictTest, HiddenProcessesMakeTheAnswerTentative) {
  struct Case {
    const char* name;
    Privilege privilege;
    std::size_t hidden, other;
    bool veto, filters, from_paths;
    std::size_t counted;
    int exit_code;
  };
  const Case cases[] = {
      {"a user, hidden processes", Privilege::kLimited, 43, 2, false, true,
       false, 45, kExitAsFarAsSeen},
      {"a veto found anyway", Privilege::kLimited, 43, 0, true, true, false, 43,
       kExitVetoed},
      {"no filter could match", Privilege::kLimited, 43, 0, false, false, false,
       43, kExitRequest},
      {"root sees what the service sees", Privilege::kFull, 3, 1, false, true,
       false, 0, kExitRequest},
      {"cannot tell who runs it", Privilege::kUnknown, 1, 0, false, true, false,
       1, kExitAsFarAsSeen},
      {"paths given: no process looked at", Privilege::kLimited, 0, 0, false,
       true, true, 0, kExitRequest},
      {"nothing hidden", Privilege::kLimited, 0, 0, false, true, false, 0,
       kExitRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckReport report;
    report.scan.privilege = c.privilege;
    report.scan.hidden = c.hidden;
    report.scan.other_unreadable = c.other;
    report.scan.from_paths = c.from_paths;
    if (c.veto) report.decision.veto = Match{u"/x", u"x", 2};
    FilterFact filter;
    filter.compiles = c.filters;
    report.filters.push_back(filter);
    const Verdict verdict = VerdictOf(report);
    EXPECT_EQ(verdict.hidden, c.counted);
    EXPECT_EQ(verdict.hidden_could_change, c.exit_code == kExitAsFarAsSeen);
    EXPECT_EQ(verdict.exit_code, c.exit_code);
  }
}

// Whether the machine can do what Velmora asks, as its power states tell.
TEST(VerdictTest, WhatThePowerStatesAllow) {
  struct Case {
    const char* name;
    bool s3, s4, hiber_file, modern_standby;
    bool can_sleep, can_hibernate;
  };
  const Case cases[] = {
      {"a desktop", true, true, true, false, true, true},
      {"hibernation off", true, true, false, false, true, false},
      {"Modern Standby", false, true, true, true, false, true},
      {"nothing at all", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PowerStates states;
    states.reached = true;
    states.s3 = c.s3;
    states.s4 = c.s4;
    states.hiber_file = c.hiber_file;
    states.modern_standby = c.modern_standby;
    EXPECT_EQ(CanSuspend(states, false), c.can_sleep);
    EXPECT_EQ(CanSuspend(states, true), c.can_hibernate);
  }
}

}  // namespace
}  // namespace velmora::check
