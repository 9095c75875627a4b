#include "tools/check/history/json.h"

#include <gtest/gtest.h>

#include "tests/check/history/fixture.h"
#include "tests/check/shared/json_reader.h"
#include "tools/check/history/timeline.h"

namespace velmora::check {
namespace {

using namespace history_fixture;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

TEST(FormatHistoryJsonTest, CarriesTheSummaryAndTheTimeline) {
  SystemRecords records;
  records.oldest_usec = M(-600);
  const History h = BuildHistory(
      {Start(0), Busy(0, "session 3 of ann on seat0 (x11) is in use"),
       Start(10), Idle(10), Veto(10), Start(20), Idle(20), Veto(20), Idle(30),
       Asked(30, "refused", "logind: denied"), Suspend(40), Resume(100)},
      M(0), M(1440), records, false);
  const JsonValue json = JsonReader::Parse(FormatHistoryJson(h, UtcZone()));
  EXPECT_EQ(json["since"].number, static_cast<double>(M(0)));
  EXPECT_EQ(json["since_text"].string, "2026-12-13 20:00:00");
  EXPECT_EQ(json["source"].string, "journal");
  EXPECT_EQ(json["records"]["access"].string, "read");
  EXPECT_TRUE(json["reasons_recorded"].boolean);
  EXPECT_EQ(json["service_starts"].number, 3);
  EXPECT_EQ(json["gate"]["passed"].number, 3);
  EXPECT_EQ(json["gate"]["skipped"].number, 1);
  EXPECT_EQ(json["gate"]["skips"][0]["reason"].string,
            "session 3 of ann on seat0 (x11) is in use");
  ASSERT_EQ(json["vetoes"].array.size(), 1u);
  EXPECT_EQ(json["vetoes"][0]["program"].string, kBackup);
  EXPECT_EQ(json["vetoes"][0]["line"].number, 4);
  EXPECT_EQ(json["vetoes"][0]["line_text"].string, kBackup);
  EXPECT_EQ(json["vetoes"][0]["count"].number, 2);
  ASSERT_EQ(json["requests"].array.size(), 1u);
  EXPECT_EQ(json["requests"][0]["by"].string, "velmora");
  EXPECT_EQ(json["requests"][0]["result"].string, "refused");
  EXPECT_EQ(json["requests"][0]["answer"].string, "logind: denied");
  ASSERT_EQ(json["sleeps"].array.size(), 1u);
  EXPECT_EQ(json["sleeps"][0]["seconds"].number, 3600);
  EXPECT_TRUE(json["sleeps"][0]["wake_source"].is_null());
  EXPECT_EQ(json["longest_awake"]["seconds"].number, 1800);
  EXPECT_EQ(json["longest_awake"]["runs"].number, 3);
  EXPECT_TRUE(json["notes"].array.empty());
  const JsonValue& timeline = json["timeline"];
  ASSERT_EQ(timeline.array.size(), 12u);
  EXPECT_EQ(timeline[1]["kind"].string, "gate");
  EXPECT_EQ(timeline[1]["verdict"].string, "busy");
  EXPECT_EQ(timeline[4]["kind"].string, "run");
  EXPECT_EQ(timeline[4]["outcome"].string, "kept-awake");
  EXPECT_EQ(timeline[4]["program"].string, kBackup);
  EXPECT_EQ(timeline[4]["boot"].string, kBoot);
  EXPECT_EQ(timeline[11]["kind"].string, "wake");
}

TEST(FormatHistoryJsonTest, SaysWhenRecordsCannotBeRead) {
  SystemRecords records;
  records.access = RecordAccess::kMissing;
  const History h = BuildHistory({}, M(0), M(60), records, true);
  const JsonValue json = JsonReader::Parse(FormatHistoryJson(h, UtcZone()));
  EXPECT_EQ(json["source"].string, "event_logs");
  EXPECT_EQ(json["records"]["access"].string, "missing");
  EXPECT_FALSE(json["reasons_recorded"].boolean);
  EXPECT_TRUE(json["timeline"].array.empty());
}

}  // namespace
}  // namespace velmora::check
