#include "tools/check/now/render/schedule_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/check/now/verdict.h"

namespace velmora::check {
namespace {

constexpr std::uint64_t kSec = 1000000;
constexpr std::uint64_t kMin = 60 * kSec;
constexpr std::uint64_t kNow = 1'800'000'000ULL * kSec;

// A report on a machine where the timer runs, nothing vetoes and the gate
// finds the machine in use.
CheckReport Installed() {
  CheckReport report;
  ScheduleFacts& schedule = report.schedule;
  schedule.known = true;
  schedule.timer_unit = "velmora.timer";
  schedule.service_unit = "velmora.service";
  ScheduleStatus& status = schedule.status;
  status.reached = true;
  status.timer_found = true;
  status.timer_file_state = "enabled";
  status.timer_active_state = "active";
  status.last_trigger_usec = kNow - 4 * kMin - 20 * kSec;
  status.next_elapse_usec = kNow + 6 * kMin + 20 * kSec;
  status.service_found = true;
  status.service_uid = 998;
  status.now_usec = kNow;
  schedule.idle_time = {true, "20min", 20 * kMin};
  schedule.gate_known = true;
  schedule.idle.reached = true;
  schedule.idle.now_usec = kNow;
  schedule.gate = {idle::Verdict::kBusy, std::nullopt};
  return report;
}

TEST(ScheduleWordsTest, TheDecisionLineSaysWhatWillHappen) {
  struct Case {
    const char* name;
    void (*change)(CheckReport&);
    std::string headline;
  };
  const Case cases[] = {
      {"cannot tell", [](CheckReport& r) { r.schedule.known = false; },
       "SLEEP"},
      {"hibernation, cannot tell",
       [](CheckReport& r) {
         r.schedule.known = false;
         r.decision.hibernate = true;
       },
       "HIBERNATE"},
      {"hidden processes",
       [](CheckReport& r) {
         r.schedule.known = false;
         r.verdict.hidden_could_change = true;
         r.verdict.hidden = 43;
       },
       "SLEEP, as far as this user can see (43 processes hidden)"},
      {"no timer",
       [](CheckReport& r) { r.schedule.status.timer_found = false; },
       "nothing will happen on its own: velmora.timer is not installed"},
      {"timer not enabled",
       [](CheckReport& r) {
         r.schedule.status.timer_file_state = "disabled";
         r.schedule.status.timer_active_state = "inactive";
       },
       "nothing will happen: the timer is not enabled (sudo systemctl enable "
       "--now velmora.timer)"},
      {"bad idle time",
       [](CheckReport& r) {
         r.schedule.idle_time = {true, "1h30x", {}};
       },
       "nothing will happen: the service fails every run, because its idle "
       "time \"1h30x\" is not a time span"},
      {"in use, with the reasons",
       [](CheckReport& r) {
         r.schedule.idle.sessions = {
             {.id = "2", .user = "ann", .seat = "seat0", .type = "x11"}};
         r.schedule.idle.locks = {
             {"idle", "firefox", "Playing video", "block", 1000, 4242}};
       },
       "SLEEP once idle for 20 min (in use now: session 2 of ann on seat0 "
       "(x11) is in use; \"firefox\" (process 4242) holds an idle lock: "
       "\"Playing video\")"},
      {"idle, not long enough, hibernation",
       [](CheckReport& r) {
         r.decision.hibernate = true;
         r.schedule.gate = {idle::Verdict::kNotYet, 3 * kMin + 40 * kSec};
       },
       "HIBERNATE once idle for 20 min (idle 3 min now)"},
      {"woken 3 minutes ago",
       [](CheckReport& r) {
         r.schedule.gate = {idle::Verdict::kNotYet, 3 * kMin + 40 * kSec, true};
       },
       "SLEEP once idle for 20 min (woke 3 min ago)"},
      {"woken long enough ago",
       [](CheckReport& r) {
         r.schedule.gate = {idle::Verdict::kIdle, 25 * kMin, true};
       },
       "SLEEP at the timer's next run, in 6 min (idle for 25 min since the "
       "last wake, at least 20 min)"},
      {"idle, but systemd cannot tell when the machine woke",
       [](CheckReport& r) {
         r.schedule.idle.hints.idle_hint = true;
         r.schedule.wake.problem = "systemd is not running on the system bus";
       },
       "nothing will happen: the idle gate cannot tell when the machine last "
       "woke (systemd is not running on the system bus), so it skips every "
       "run"},
      {"idle long enough, a lock refuses",
       [](CheckReport& r) {
         r.schedule.gate = {idle::Verdict::kIdle, 25 * kMin};
         r.system.status.locks = {
             {"sleep", "backup", "Saving", "block", 0, 77},
             {"sleep", "own", "x", "block", 998, 78},
             {"sleep", "apt", "Upgrading", "block", 0, 79}};
       },
       "SLEEP at the timer's next run, in 6 min (idle for 25 min, at least "
       "20 min), but logind refuses while \"backup\" holds a sleep lock "
       "(\"Saving\") and 1 other does"},
      {"no session, hidden processes",
       [](CheckReport& r) {
         r.schedule.gate = {idle::Verdict::kIdle, std::nullopt};
         r.verdict.hidden_could_change = true;
         r.verdict.hidden = 1;
       },
       "SLEEP at the timer's next run, in 6 min (no session: logind counts "
       "the machine idle), as far as this user can see (1 process hidden)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckReport report = Installed();
    c.change(report);
    report.verdict.forecast = ForecastOf(report.schedule);
    EXPECT_EQ(Headline(report), c.headline);
  }
}

TEST(ScheduleWordsTest, TheScheduleInAFewWords) {
  CheckReport report = Installed();
  const ScheduleFacts& schedule = report.schedule;
  EXPECT_EQ(TimerText(schedule),
            "enabled and running; last run 4 min ago, next in 6 min");
  EXPECT_EQ(IdleTimeText(schedule.idle_time),
            "20 min (VELMORA_IDLE_TIME=20min)");
  EXPECT_EQ(IdleTimeText({false, "", 20 * kMin}),
            "20 min (the default: VELMORA_IDLE_TIME is not set)");
  EXPECT_EQ(IdleTimeText({true, "1h30x", std::nullopt}),
            "\"1h30x\" (VELMORA_IDLE_TIME) is not a time span: velmora-idle "
            "refuses it, and the service fails every run");
  EXPECT_EQ(GateText(schedule), "in use, so it skips the run");
  report.schedule.gate = {idle::Verdict::kNotYet, 3 * kMin};
  EXPECT_EQ(GateText(report.schedule),
            "idle for 3 min, less than 20 min: it skips the runs until then");
  report.schedule.gate = {idle::Verdict::kIdle, 25 * kMin};
  EXPECT_EQ(GateText(report.schedule),
            "idle for 25 min, at least 20 min: it lets a run through");
  report.schedule.gate = {idle::Verdict::kNotYet, 3 * kMin, true};
  EXPECT_EQ(GateText(report.schedule),
            "woke 3 min ago, less than 20 min: it skips the runs until then");
  report.schedule.gate = {idle::Verdict::kIdle, 25 * kMin, true};
  EXPECT_EQ(GateText(report.schedule),
            "idle for 25 min since the last wake, at least 20 min: it lets a "
            "run through");
  report.schedule.idle_time = {true, "1h30x", std::nullopt};
  EXPECT_EQ(GateText(report.schedule),
            "refuses the idle time it is given, so it fails every run");
  report.schedule.status.timer_active_state = "inactive";
  EXPECT_EQ(TimerText(report.schedule),
            "enabled, but not running: it starts at the next boot, or with "
            "sudo systemctl start velmora.timer");
}

}  // namespace
}  // namespace velmora::check
