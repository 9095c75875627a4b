#include "tools/check/history/event_log.h"

#include <gtest/gtest.h>

#include "tools/check/history/timeline.h"

namespace velmora::check {
namespace {

constexpr std::uint64_t kMinute = 60ULL * 1000000;
constexpr std::uint64_t kNight = 1797192000ULL * 1000000;

RecordEntry Event(int minute, const char* provider, const char* id,
                  std::map<std::string, std::string> data = {}) {
  data["Provider"] = provider;
  data["EventID"] = id;
  return {kNight + minute * kMinute, "", std::move(data)};
}

constexpr char kPower[] = "Microsoft-Windows-Kernel-Power";
constexpr char kTrouble[] = "Microsoft-Windows-Power-Troubleshooter";
constexpr char kTasks[] = "Microsoft-Windows-TaskScheduler";

// A recorded night: the task runs three times; Velmora asks once, another
// program once; two sleeps, the first woken by a named device (both wake
// events recorded), the second by Kernel-Power alone.
const std::vector<RecordEntry> kNightLog = {
    Event(0, kTasks, "100", {{"TaskName", "\\Velmora"}}),
    Event(10, kTasks, "100", {{"TaskName", "\\velmora"}}),
    Event(15, kTasks, "100", {{"TaskName", "\\Other task"}}),
    Event(20, kTasks, "100", {{"TaskName", "\\Velmora"}}),
    Event(20, kPower, "187",
          {{"ApiCallerName", "C:\\Program Files\\Velmora\\Velmora.exe"},
           {"TargetState", "4"}}),
    Event(21, kPower, "42", {{"TargetState", "4"}}),
    Event(300, kPower, "107"),
    Event(301, kTrouble, "1", {{"WakeSourceText", "USB Composite Device"}}),
    Event(400, kPower, "187",
          {{"ApiCallerName", "C:\\Tools\\nightly.exe"}, {"TargetState", "5"}}),
    Event(401, kPower, "42", {{"TargetState", "5"}}),
    Event(500, kPower, "107"),
    Event(600, kPower, "41"),  // an unexpected restart: not a kind read
};

TEST(EventLogEventsTest, ReadsTheNight) {
  const auto events = EventLogEvents(kNightLog, "\\Velmora");
  std::vector<std::string> seen;
  for (const HistoryEvent& e : events) {
    seen.push_back(std::to_string((e.usec - kNight) / kMinute) + " " +
                   std::to_string(static_cast<int>(e.kind)) + " " + e.caller +
                   e.state + e.wake_source + (e.hibernate ? " h" : ""));
  }
  // kServiceStart 0, kRequest 3, kSleep 4, kWake 5.
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "0 0 ", "10 0 ", "20 0 ", "20 3 velmora", "21 4 sleep",
                "301 5 USB Composite Device", "400 3 C:\\Tools\\nightly.exe h",
                "401 4 hibernate", "500 5 "}));
}

TEST(EventLogEventsTest, GivesTheSameTimelineAsTheJournalWould) {
  SystemRecords records;
  records.entries = kNightLog;
  const History h = HistoryFromRecords(records, kNight, kNight + 1440 * kMinute,
                                       /*windows=*/true, "\\Velmora");
  EXPECT_TRUE(h.windows);
  EXPECT_EQ(h.service_starts, 3u);
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests[0].by, "velmora");
  EXPECT_EQ(h.requests[1].by, "C:\\Tools\\nightly.exe");
  EXPECT_TRUE(h.requests[1].hibernate);
  ASSERT_EQ(h.sleeps.size(), 2u);
  EXPECT_EQ(*h.sleeps[0].end - h.sleeps[0].start, 280 * kMinute);
  EXPECT_EQ(h.sleeps[0].wake_source, "USB Composite Device");
  EXPECT_EQ(h.sleeps[1].state, "hibernate");
  EXPECT_EQ(h.sleeps[1].wake_source, "");
  EXPECT_TRUE(h.notes.empty());
  EXPECT_FALSE(h.longest_awake) << "no gate on Windows";
}

}  // namespace
}  // namespace velmora::check
