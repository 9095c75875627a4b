#include "tools/check/history/journal.h"

#include <gtest/gtest.h>

#include "platform/message_ids.h"

namespace velmora::check {
namespace {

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
  EXPECT_EQ(events[1].gate, "busy");
  EXPECT_EQ(events[1].in_use, "session 3 of ann on seat0 (x11) is in use");
  EXPECT_EQ(events[1].wanted_usec, 1200000000u);
  EXPECT_FALSE(events[1].idle_usec);

  EXPECT_EQ(events[2].kind, EventKind::kRun);
  EXPECT_EQ(events[2].outcome, "kept-awake");
  EXPECT_EQ(events[2].program, "/usr/bin/rsync");
  EXPECT_EQ(events[2].line, 4u);
  EXPECT_EQ(events[2].line_text, "/usr/bin/rsync  ; backups");
  EXPECT_EQ(events[2].config, "/etc/velmora/Velmora.ini");
  EXPECT_EQ(events[2].boot, "b1");

  EXPECT_EQ(events[3].outcome, "refused");
  EXPECT_TRUE(events[3].hibernate);
  EXPECT_EQ(events[3].answer, "logind HibernateWithFlags: denied");
  EXPECT_FALSE(events[3].line) << "not a number";

  EXPECT_EQ(events[4].kind, EventKind::kSleep);
  EXPECT_EQ(events[4].state, "suspend");
  EXPECT_EQ(events[5].kind, EventKind::kWake);
}

}  // namespace
}  // namespace velmora::check
