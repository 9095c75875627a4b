#include "tools/check/history/timeline.h"

#include <gtest/gtest.h>

#include "tests/check/history/fixture.h"

#include <string>
#include <vector>

namespace velmora::check {
namespace {

using namespace history_fixture;

int Minute(std::uint64_t usec) {
  return static_cast<int>(
      (static_cast<std::int64_t>(usec) - static_cast<std::int64_t>(kEvening)) /
      60000000);
}

// The history in one line per fact, minutes for times.
std::vector<std::string> Facts(const History& h) {
  std::vector<std::string> f;
  f.push_back("starts " + std::to_string(h.service_starts) + ", passed " +
              std::to_string(h.gate_passes) + ", skipped " +
              std::to_string(h.gate_skips));
  for (const ReasonCount& r : h.skips) {
    f.push_back("skip " + std::to_string(r.count) + " " + r.reason);
  }
  for (const VetoCount& v : h.vetoes) {
    f.push_back("veto " + std::to_string(v.count) + " " + v.program + ":" +
                (v.line ? std::to_string(*v.line) : "-"));
  }
  for (const Request& r : h.requests) {
    f.push_back("request " + std::to_string(Minute(r.usec)) + " " + r.by + " " +
                r.result + (r.answer.empty() ? "" : " " + r.answer));
  }
  for (const Sleep& s : h.sleeps) {
    f.push_back("sleep " + std::to_string(Minute(s.start)) + "-" +
                (s.end ? std::to_string(Minute(*s.end)) : "?"));
  }
  if (h.longest_awake) {
    std::string line = "awake " +
                       std::to_string(Minute(h.longest_awake->start)) + "-" +
                       std::to_string(Minute(h.longest_awake->end)) + " runs " +
                       std::to_string(h.longest_awake->runs);
    for (const ReasonCount& r : h.longest_awake->why) {
      line += "; " + std::to_string(r.count) + " " + r.reason;
    }
    f.push_back(line);
  }
  for (const HistoryNote& n : h.notes) {
    static const char* const kNames[] = {"older", "new boot", "no wake",
                                         "no sleep"};
    f.push_back(std::string("note ") + kNames[static_cast<int>(n.kind)] + " " +
                std::to_string(Minute(n.at)));
  }
  return f;
}

TEST(BuildHistoryTest, CountsAndExplainsANight) {
  const char* const kSession = "session 3 of ann on seat0 (x11) is in use";
  const std::string kBackupWhy =
      std::string(kBackup) + ", line 4 of " + kConfig + ": " + kBackup;
  struct Case {
    const char* name;
    std::vector<HistoryEvent> events;
    std::vector<std::string> facts;
    std::uint64_t oldest = 0;
  };
  const Case cases[] = {
      {"gate skips, a listed backup, then a request accepted, sleep, wake",
       {Start(0), Busy(0, kSession), Start(10), Busy(10, kSession), Start(20),
        NotYet(20), Start(30), Idle(30), Veto(30), Start(40), Idle(40),
        Veto(40), Start(50), Idle(50), Asked(50, "accepted"), Suspend(51),
        Resume(400)},
       {"starts 6, passed 3, skipped 3", "skip 2 " + std::string(kSession),
        "skip 1 not idle for 20 min yet",
        "veto 2 " + std::string(kBackup) + ":4", "request 50 velmora accepted",
        "sleep 51-400", "awake 30-50 runs 3; 2 " + kBackupWhy}},
      {"a refused request keeps the stretch open until the user returns",
       {Idle(0), Asked(0, "refused", "logind: BlockedByInhibitor"), Idle(10),
        Asked(10, "refused", "logind: BlockedByInhibitor"), Busy(70, kSession)},
       {"starts 0, passed 2, skipped 1", "skip 1 " + std::string(kSession),
        "request 0 velmora refused logind: BlockedByInhibitor",
        "request 10 velmora refused logind: BlockedByInhibitor",
        "awake 0-70 runs 2; 2 the request was refused: logind: "
        "BlockedByInhibitor"}},
      {"woken, then put back to sleep",
       {Idle(0), Asked(0, "accepted"), Suspend(1), Resume(30), Idle(40),
        Asked(40, "accepted"), Suspend(41), Resume(90)},
       {"starts 0, passed 2, skipped 0", "request 0 velmora accepted",
        "request 40 velmora accepted", "sleep 1-30", "sleep 41-90"}},
      {"the longest of two stretches, each ended by what ended it",
       {Idle(0), Veto(0), Suspend(5), Resume(20), Idle(30),
        Veto(30, "/usr/bin/vlc", 7), Idle(40), Veto(40, "/usr/bin/vlc", 7),
        Idle(50), Veto(50, "/usr/bin/vlc", 7), Busy(55, kSession)},
       {"starts 0, passed 4, skipped 1", "skip 1 " + std::string(kSession),
        "veto 3 /usr/bin/vlc:7", "veto 1 " + std::string(kBackup) + ":4",
        "sleep 5-20",
        "awake 30-55 runs 3; 3 /usr/bin/vlc, line 7 of " +
            std::string(kConfig) + ": /usr/bin/vlc"}},
      {"gaps: records cut off, a sleep never woken, a wake without its sleep",
       {Resume(5), Idle(10), Asked(10, "accepted"), Suspend(11)},
       {"starts 0, passed 1, skipped 0", "request 10 velmora accepted",
        "sleep 11-?", "note older 2", "note no sleep 5"},
       M(2)},
      {"another boot: the sleep before it had no wake, the stretch ends "
       "with the old boot",
       {Idle(0, "b0"), Veto(0, kBackup, 4, "b0"), Suspend(5, "b0"),
        Start(300, "b1"), Busy(300, kSession, "b1"), Idle(320, "b1"),
        Veto(320, kBackup, 4, "b1"), Idle(330, "b1"),
        Asked(330, "failed", "no system bus", "b1")},
       {"starts 1, passed 3, skipped 1", "skip 1 " + std::string(kSession),
        "veto 2 " + std::string(kBackup) + ":4",
        "request 330 velmora failed no system bus", "sleep 5-?",
        "awake 320-330 runs 2; 1 " + kBackupWhy +
            "; 1 the request failed: no system bus",
        "note no wake 5", "note new boot 300"}},
      {"outside the period: left out",
       {Idle(-90), Veto(-90), Idle(2000), Veto(2000)},
       {"starts 0, passed 0, skipped 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemRecords records;
    records.oldest_usec = c.oldest;
    const History h = BuildHistory(c.events, M(0), M(1440), records, false);
    EXPECT_EQ(Facts(h), c.facts);
  }
}

TEST(BuildHistoryTest, TimelineIsInTimeOrderWithinThePeriod) {
  const History h = BuildHistory({Resume(30), Suspend(10), Start(-5), Start(0)},
                                 M(0), M(60), SystemRecords{}, false);
  std::vector<int> minutes;
  for (const HistoryEvent& e : h.timeline) minutes.push_back(Minute(e.usec));
  EXPECT_EQ(minutes, (std::vector<int>{0, 10, 30}));
}

}  // namespace
}  // namespace velmora::check
