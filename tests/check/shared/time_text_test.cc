#include "tools/check/shared/time_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::check {
namespace {

// 2026-12-14 03:50:00 UTC.
constexpr std::uint64_t kNow = 1797220200ULL * 1000000;
constexpr std::uint64_t kHour = 3600ULL * 1000000;

// A zone two hours east of UTC, without summer time.
TimeZone PlusTwo() {
  const TimeZone utc = UtcZone();
  return {[utc](std::int64_t s) { return utc.to_local(s + 7200); },
          [utc](const CivilTime& t) -> std::optional<std::int64_t> {
            return *utc.to_utc(t) - 7200;
          }};
}

TEST(ParseWhenTest, ReadsSystemdsForms) {
  struct Case {
    const char* text;
    std::optional<std::string> utc;  // FormatWhen in UTC; nothing: refused
  };
  const Case cases[] = {
      {"now", "2026-12-14 03:50:00"},
      {"today", "2026-12-14 00:00:00"},
      {"yesterday", "2026-12-13 00:00:00"},
      {"tomorrow", "2026-12-15 00:00:00"},
      {"-12h", "2026-12-13 15:50:00"},
      {"12h ago", "2026-12-13 15:50:00"},
      {"-1h 30min", "2026-12-14 02:20:00"},
      {"+2h", "2026-12-14 05:50:00"},
      {"2d left", "2026-12-16 03:50:00"},
      {"2026-12-13 22:00", "2026-12-13 22:00:00"},
      {"2026-12-13 22:00:30", "2026-12-13 22:00:30"},
      {"2026-12-13T22:00", "2026-12-13 22:00:00"},
      {"2026-12-13", "2026-12-13 00:00:00"},
      {"22:00", "2026-12-14 22:00:00"},
      {"  yesterday ", "2026-12-13 00:00:00"},
      {"@1797199200", "2026-12-13 22:00:00"},
      {"2026-02-30", "2026-03-02 00:00:00"},  // as mktime counts on
      {"", std::nullopt},
      {"last night", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-13 25:00", std::nullopt},
      {"-", std::nullopt},
      {"-soon", std::nullopt},
      {"@", std::nullopt},
      {"@12x", std::nullopt},
      {"22", std::nullopt},
  };
  const TimeZone utc = UtcZone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto when = ParseWhen(c.text, kNow, utc);
    ASSERT_EQ(when.has_value(), c.utc.has_value());
    if (when) {
      EXPECT_EQ(FormatWhen(*when, utc), *c.utc);
    }
  }
}

TEST(ParseWhenTest, CalendarFormsAreLocalUnlessMarkedUtc) {
  const TimeZone zone = PlusTwo();
  // 05:50 local: "today" is local midnight, 22:00 UTC of the day before.
  EXPECT_EQ(ParseWhen("today", kNow, zone), kNow - 5 * kHour - 50 * kHour / 60);
  EXPECT_EQ(ParseWhen("2026-12-13 22:00", kNow, zone),
            ParseWhen("2026-12-13 20:00 UTC", kNow, zone));
  EXPECT_EQ(ParseWhen("-12h", kNow, zone), kNow - 12 * kHour);
  EXPECT_EQ(FormatWhen(kNow, zone), "2026-12-14 05:50:00");
}

}  // namespace
}  // namespace velmora::check
