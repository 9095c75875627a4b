// The idle time the user sets for velmora-idle, read and written the way
// systemd writes time spans.
#ifndef VELMORA_IDLE_TIME_SPAN_H_
#define VELMORA_IDLE_TIME_SPAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::idle {

// The idle time when none is given.
inline constexpr std::uint64_t kDefaultIdleMicroseconds = 20ULL * 60 * 1000000;

// Reads an idle time written as systemd writes time spans (systemd.time(7)):
// one or more numbers, each with a unit (us, ms, s, min, h, d, w, M, y and
// their other spellings: "sec", "seconds", "minutes", "hr", "days", ...),
// blanks between them or not, and decimal fractions: "20min", "1h 30min",
// "1.5h", "30 minutes", "1d". A number alone counts as minutes; in a
// combination every number needs its unit. Returns the time in
// microseconds, or nothing when the text is empty, holds anything else, or
// is longer than 366 days.
std::optional<std::uint64_t> ParseIdleDuration(std::string_view text);

// "25 min", "1 h 5 min", "40 s": the one line velmora-idle prints.
std::string FormatDuration(std::uint64_t usec);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_TIME_SPAN_H_
