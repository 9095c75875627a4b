#include "tools/check/history/text.h"

#include <gtest/gtest.h>

#include "tests/check/history/fixture.h"
#include "tools/check/history/timeline.h"

namespace velmora::check {
namespace {

using namespace history_fixture;

constexpr char kSession[] = "session 3 of ann on seat0 (x11) is in use";

HistoryEvent Said(HistoryEvent e, const char* message) {
  e.message = message;
  return e;
}

std::vector<HistoryEvent> Night() {
  return {
      Start(0),
      Said(Busy(0, kSession),
           "velmora-idle: in use: session 3 of ann on seat0 (x11) is in use; "
           "skipping this run"),
      Start(10),
      Said(Idle(10), "velmora-idle: idle for 25 min (at least 20 min)"),
      Said(Veto(10),
           "no request: /usr/local/bin/backup matches line 4 of "
           "/etc/velmora/Velmora.ini: /usr/local/bin/backup"),
      Start(20),
      Said(Idle(20), "velmora-idle: idle for 35 min (at least 20 min)"),
      Said(Asked(20, "accepted"),
           "asked for sleep: accepted; 1 filter matched none of 40 programs"),
      Suspend(21),
      Resume(380),
  };
}

TEST(FormatHistoryTextTest, TellsTheNight) {
  const History h =
      BuildHistory(Night(), M(0), M(1440), SystemRecords{}, false);
  EXPECT_EQ(
      FormatHistoryText(h, UtcZone()),
      "History from 2026-12-13 20:00:00 to 2026-12-14 20:00:00, from the "
      "journal.\n"
      "\n"
      "Timeline:\n"
      "  2026-12-13 20:00:00  the service started\n"
      "  2026-12-13 20:00:00  the idle gate skipped the run: in use: session "
      "3 of ann on seat0 (x11) is in use; skipping this run\n"
      "  2026-12-13 20:10:00  the service started\n"
      "  2026-12-13 20:10:00  the idle gate let the run through: idle for 25 "
      "min (at least 20 min)\n"
      "  2026-12-13 20:10:00  no request: /usr/local/bin/backup matches line "
      "4 of /etc/velmora/Velmora.ini: /usr/local/bin/backup\n"
      "  2026-12-13 20:20:00  the service started\n"
      "  2026-12-13 20:20:00  the idle gate let the run through: idle for 35 "
      "min (at least 20 min)\n"
      "  2026-12-13 20:20:00  asked for sleep: accepted; 1 filter matched "
      "none of 40 programs\n"
      "  2026-12-13 20:21:00  went to sleep\n"
      "  2026-12-14 02:20:00  woke up\n"
      "\n"
      "Summary:\n"
      "  The service started 3 times.\n"
      "  The idle gate let 2 runs through and skipped 1:\n"
      "    1 × session 3 of ann on seat0 (x11) is in use\n"
      "  A listed program kept the machine awake 1 time:\n"
      "    1 × /usr/local/bin/backup, line 4 of /etc/velmora/Velmora.ini: "
      "/usr/local/bin/backup\n"
      "  Requests for sleep: 1\n"
      "    2026-12-13 20:20:00  sleep asked by Velmora: accepted\n"
      "  Sleeps: 1\n"
      "    2026-12-13 20:21:00  suspend until 2026-12-14 02:20:00 (5 h 59 "
      "min), wake source not recorded\n"
      "  Longest time idle enough yet awake: 2026-12-13 20:10:00 to "
      "2026-12-13 20:20:00 (10 min), 2 runs of Velmora:\n"
      "    1 × /usr/local/bin/backup, line 4 of /etc/velmora/Velmora.ini: "
      "/usr/local/bin/backup\n");
}

TEST(FormatHistoryTextTest, SaysWhatTheRecordsLack) {
  SystemRecords records;
  records.oldest_usec = M(5);
  records.partial = true;
  const History h = BuildHistory(
      {Suspend(10, "b0"), Start(60, "b1"),
       Said(Asked(60, "refused", "denied", "b1"), "asked for sleep: refused")},
      M(0), M(120), records, false);
  const std::string text = FormatHistoryText(h, UtcZone());
  for (const char* part :
       {"This user cannot read the system journal, only its own entries: "
        "run it with sudo or as a member of systemd-journal or adm.\n",
        "  2026-12-13 20:10:00  went to sleep\n"
        "  ---- another boot ----\n"
        "  2026-12-13 21:00:00  the service started\n",
        "    2026-12-13 20:10:00  suspend, no wake recorded\n",
        "Gaps in the records:\n"
        "  the journal keeps no entries before 2026-12-13 20:05:00.\n"
        "  the sleep at 2026-12-13 20:10:00 has no recorded wake (the "
        "machine was switched off, or the records end).\n"
        "  the machine started again at 2026-12-13 21:00:00 (another "
        "boot): nothing was recorded from 2026-12-13 20:10:00 until "
        "then.\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
  }
}

TEST(FormatHistoryTextTest, RecordsThatCannotBeReadTakeOneLine) {
  struct Case {
    const char* name;
    RecordAccess access;
    bool windows;
    std::string problem;
    std::string text;
  };
  const Case cases[] = {
      {"Linux, not allowed", RecordAccess::kDenied, false, "",
       "This user cannot read the system journal: run it with sudo or as a "
       "member of systemd-journal or adm.\n"},
      {"Windows under Wine", RecordAccess::kMissing, true, "",
       "The System and Task Scheduler event logs are missing or empty here "
       "(as under Wine): there is no history to tell.\n"},
      {"Windows, not allowed", RecordAccess::kDenied, true, "Access is denied.",
       "This user cannot read the event logs (Access is denied.): run it as "
       "an administrator.\n"},
      {"a failure in its own words", RecordAccess::kFailed, false,
       "Bad message", "Reading the journal failed (Bad message).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemRecords records;
    records.access = c.access;
    records.problem = c.problem;
    const History h = BuildHistory({}, M(0), M(60), records, c.windows);
    const std::string text = FormatHistoryText(h, UtcZone());
    const std::size_t first_line = text.find('\n') + 1;
    EXPECT_EQ(text.substr(first_line), c.text);
  }
}

TEST(FormatHistoryTextTest, OnWindowsSaysWhyRunsAreNotExplained) {
  const History h = BuildHistory({}, M(0), M(60), SystemRecords{}, true);
  const std::string text = FormatHistoryText(h, UtcZone());
  EXPECT_NE(text.find("from the event logs"), std::string::npos);
  EXPECT_NE(text.find("Velmora.exe writes nothing, so why a run made no "
                      "request is not recorded on Windows; velmora-check "
                      "without --history explains what Velmora would do "
                      "now."),
            std::string::npos);
  EXPECT_EQ(text.find("idle gate"), std::string::npos);
}

}  // namespace
}  // namespace velmora::check
