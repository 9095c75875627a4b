// The times --since and --until take, in the forms systemd's tools take
// them (systemd.time(7)), and the way the history writes times.
#ifndef VELMORA_TOOLS_CHECK_SHARED_TIME_TEXT_H_
#define VELMORA_TOOLS_CHECK_SHARED_TIME_TEXT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::check {

struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The time zone times are read and written in: local time for the user,
// a fixed one in tests.
struct TimeZone {
  // The civil time at `utc_seconds` since 1970.
  std::function<CivilTime(std::int64_t utc_seconds)> to_local;
  // The seconds since 1970 of a civil time, whose fields may be out of
  // range (day 0, hour 25) as mktime takes them; nothing if it has none.
  std::function<std::optional<std::int64_t>(const CivilTime& local)> to_utc;
};

TimeZone UtcZone();
// The zone of this process (the TZ variable, /etc/localtime; Windows' own).
TimeZone LocalZone();

// Reads a time as systemd does: "now", "today", "yesterday", "tomorrow"
// (midnight), "2026-12-13", "2026-12-13 22:00", "2026-12-13 22:00:30",
// "22:00" (today), any of these followed by " UTC"; "@1797199200" (seconds
// since 1970); a span before or after now: "-12h", "+1h 30min",
// "12h ago", "2d left" (the spans of velmora-idle). Returns microseconds
// since 1970, or nothing for any other text.
std::optional<std::uint64_t> ParseWhen(std::string_view text,
                                       std::uint64_t now_usec,
                                       const TimeZone& zone);

// "2026-12-13 22:00:04", to the second.
std::string FormatWhen(std::uint64_t usec, const TimeZone& zone);

// "3 h 20 min", "45 s": a span, to the second.
std::string FormatSpan(std::uint64_t usec);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_SHARED_TIME_TEXT_H_
