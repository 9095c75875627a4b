#include "tools/check/history/journal.h"

#include <gtest/gtest.h>

#include "app/run_log.h"
#include "idle/gate_log.h"
#include "platform/journal_schema.h"
#include "platform/message_ids.h"

namespace velmora::check {
namespace {

using journal_schema::GateVerdict;
using journal_schema::RunOutcome;

RecordEntry Entry(std::uint64_t usec,
                  std::map<std::string, std::string> fields) {
  return {usec, "b1", std::move(fields)};
}

TEST(JournalEventsTest, ReadsEachKindFromItsFields) {
  using namespace message_ids;
  const std::vector<RecordEntry> entries = {
      Entry(1, {{"MESSAGE_ID", kUnitStarting},
                {"UNIT", "velmora.service"},
                {"MESSAGE", "Starting velmora.service..."}}),
      // Another unit's start is not the service's.
      Entry(2, {{"MESSAGE_ID", kUnitStarting}, {"UNIT", "apt-daily.service"}}),
      Entry(3,
            {{"MESSAGE_ID", kGate},
             {"MESSAGE", "velmora-idle: in use: session 3 ...; skipping"},
             {"VELMORA_GATE", "busy"},
             {"VELMORA_IDLE_WANTED", "1200000000"},
             {"VELMORA_IN_USE", "session 3 of ann on seat0 (x11) is in use"}}),
      Entry(4, {{"MESSAGE_ID", kRun},
                {"MESSAGE", "no request: /usr/bin/rsync matches line 4 ..."},
                {"VELMORA_OUTCOME", "kept-awake"},
                {"VELMORA_CONFIG", "/etc/velmora/Velmora.ini"},
                {"VELMORA_PROGRAM", "/usr/bin/rsync"},
                {"VELMORA_FILTER", "/usr/bin/rsync"},
                {"VELMORA_LINE", "4"},
                {"VELMORA_LINE_TEXT", "/usr/bin/rsync  ; backups"}}),
      Entry(5, {{"MESSAGE_ID", kRun},
                {"VELMORA_OUTCOME", "refused"},
                {"VELMORA_REQUEST", "hibernate"},
                {"VELMORA_ANSWER", "logind HibernateWithFlags: denied"},
                {"VELMORA_LINE", "4x"}}),
      Entry(6, {{"MESSAGE_ID", kSleepStart}, {"SLEEP", "suspend"}}),
      Entry(7, {{"MESSAGE_ID", kSleepStop}, {"SLEEP", "suspend"}}),
      // Velmora 1.0's syslog line carries no id: it is not guessed at.
      Entry(8, {{"SYSLOG_IDENTIFIER", "velmora"},
                {"MESSAGE", "asked for sleep: accepted"}}),
  };
  const std::vector<HistoryEvent> events =
      JournalEvents(entries, "velmora.service");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, EventKind::kServiceStart);
  EXPECT_EQ(events[0].usec, 1u);

  EXPECT_EQ(events[1].kind, EventKind::kGate);
  EXPECT_EQ(events[1].gate, GateVerdict::kBusy);
  EXPECT_EQ(events[1].in_use, "session 3 of ann on seat0 (x11) is in use");
  EXPECT_EQ(events[1].wanted_usec, 1200000000u);
  EXPECT_FALSE(events[1].idle_usec);

  EXPECT_EQ(events[2].kind, EventKind::kRun);
  EXPECT_EQ(events[2].outcome, RunOutcome::kKeptAwake);
  EXPECT_EQ(events[2].program, "/usr/bin/rsync");
  EXPECT_EQ(events[2].line, 4u);
  EXPECT_EQ(events[2].line_text, "/usr/bin/rsync  ; backups");
  EXPECT_EQ(events[2].config, "/etc/velmora/Velmora.ini");
  EXPECT_EQ(events[2].boot, "b1");

  EXPECT_EQ(events[3].outcome, RunOutcome::kRefused);
  EXPECT_TRUE(events[3].hibernate);
  EXPECT_EQ(events[3].answer, "logind HibernateWithFlags: denied");
  EXPECT_FALSE(events[3].line) << "not a number";

  EXPECT_EQ(events[4].kind, EventKind::kSleep);
  EXPECT_EQ(events[4].state, "suspend");
  EXPECT_EQ(events[5].kind, EventKind::kWake);
}

// The entry as journald keeps it: "NAME=value" fields split at the first
// "=".
RecordEntry Written(const std::vector<std::string>& fields) {
  RecordEntry entry{1, "b1", {}};
  for (const std::string& field : fields) {
    const std::size_t equals = field.find('=');
    entry.fields[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return entry;
}

// A run of velmora that comes to `outcome`.
RunLogRecord RunThatEnds(RunOutcome outcome) {
  RunLogRecord r{.config_path = u"/etc/velmora/Velmora.ini", .paths = 3};
  switch (outcome) {
    case RunOutcome::kKeptAwake:
      r.decided = true;
      r.veto = Veto{u"/usr/bin/rsync", u"/usr/bin/rsync"};
      break;
    case RunOutcome::kAccepted:
      r.decided = r.requested = r.accepted = true;
      break;
    case RunOutcome::kRefused:
      r.decided = r.requested = r.hibernate = true;
      break;
    case RunOutcome::kFailed:
      r.decided = r.requested = r.failed = true;
      break;
    case RunOutcome::kUnreadableConfig:
      r.unreadable_config = ConfigFileStatus{ConfigFileState::kUnreadable,
                                             ConfigFault::kAccessDenied};
      break;
    case RunOutcome::kNoRequest:
      r.access_kept = true;
      break;
    case RunOutcome::kUnknown:
      break;
  }
  return r;
}

// What velmora and velmora-idle write, --history reads as they meant it:
// a value renamed on one side only fails here.
TEST(JournalEventsTest, ReadsBackEveryOutcomeAndVerdictAsWritten) {
  for (const RunOutcome outcome : journal_schema::kRunOutcomes) {
    SCOPED_TRACE(journal_schema::Text(outcome));
    const RunLogRecord run = RunThatEnds(outcome);
    const std::vector<HistoryEvent> events =
        JournalEvents({Written(RunLogFields(run))}, "velmora.service");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::kRun);
    EXPECT_EQ(events[0].outcome, outcome);
    EXPECT_EQ(events[0].message, FormatRunLogLine(run));
    EXPECT_EQ(events[0].hibernate, run.hibernate);
    EXPECT_EQ(events[0].program, run.veto ? "/usr/bin/rsync" : "");
  }
  for (const GateVerdict verdict : journal_schema::kGateVerdicts) {
    SCOPED_TRACE(journal_schema::Text(verdict));
    const idle::GateRecord gate{verdict,
                                "velmora-idle: ...",
                                1200000000,
                                300000000,
                                {"session 3 is in use"}};
    const std::vector<HistoryEvent> events =
        JournalEvents({Written(idle::GateLogFields(gate))}, "velmora.service");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::kGate);
    EXPECT_EQ(events[0].gate, verdict);
    EXPECT_EQ(events[0].wanted_usec, 1200000000u);
    EXPECT_EQ(events[0].idle_usec, 300000000u);
    EXPECT_EQ(events[0].in_use, "session 3 is in use");
  }
}

// A value from a later release, or a field missing: the reader says it does
// not know, and the timeline takes it for neither a pass nor a request.
TEST(JournalEventsTest, AValueItDoesNotKnowIsUnknown) {
  using namespace message_ids;
  const std::vector<HistoryEvent> events = JournalEvents(
      {Entry(1, {{"MESSAGE_ID", kRun}, {"VELMORA_OUTCOME", "no-snapshot"}}),
       Entry(2, {{"MESSAGE_ID", kRun}}),
       Entry(3, {{"MESSAGE_ID", kGate}, {"VELMORA_GATE", "drowsy"}}),
       Entry(4, {{"MESSAGE_ID", kRun},
                 {"VELMORA_OUTCOME", "accepted"},
                 {"VELMORA_REQUEST", "doze"}})},
      "velmora.service");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].outcome, RunOutcome::kUnknown);
  EXPECT_EQ(events[1].outcome, RunOutcome::kUnknown);
  EXPECT_EQ(events[2].gate, GateVerdict::kUnknown);
  EXPECT_EQ(events[3].outcome, RunOutcome::kAccepted);
  EXPECT_FALSE(events[3].hibernate);
}

}  // namespace
}  // namespace velmora::check
