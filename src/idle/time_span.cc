#include "idle/time_span.h"

#include <array>

namespace velmora::idle {
namespace {

constexpr std::uint64_t kSecond = 1000000;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
constexpr std::uint64_t kDay = 24 * kHour;
constexpr std::uint64_t kLongest = 366 * kDay;

struct Unit {
  std::string_view name;
  std::uint64_t usec;
};

// systemd's names, tried in systemd's order, so that "min" and "ms" are not
// read as "m" followed by more, nor "months" as "m" and "onths".
constexpr std::array<Unit, 29> kUnits = {{
    {"seconds", kSecond},
    {"second", kSecond},
    {"sec", kSecond},
    {"s", kSecond},
    {"minutes", kMinute},
    {"minute", kMinute},
    {"min", kMinute},
    {"months", 2629800 * kSecond},  // 30.44 days
    {"month", 2629800 * kSecond},
    {"M", 2629800 * kSecond},
    {"msec", 1000},
    {"ms", 1000},
    {"m", kMinute},
    {"hours", kHour},
    {"hour", kHour},
    {"hr", kHour},
    {"h", kHour},
    {"days", kDay},
    {"day", kDay},
    {"d", kDay},
    {"weeks", 7 * kDay},
    {"week", 7 * kDay},
    {"w", 7 * kDay},
    {"years", 31557600 * kSecond},  // 365.25 days
    {"year", 31557600 * kSecond},
    {"y", 31557600 * kSecond},
    {"usec", 1},
    {"us", 1},
    {"\xC2\xB5s", 1},  // µs
}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The unit at the start of `text`, with its length; nothing when none.
std::optional<Unit> UnitAt(std::string_view text) {
  for (const Unit& unit : kUnits) {
    if (text.starts_with(unit.name)) return unit;
  }
  return std::nullopt;
}

// Adds `value` to `*total`; false when the sum would pass the longest time.
bool Add(std::uint64_t value, std::uint64_t* total) {
  if (value > kLongest - *total) return false;
  *total += value;
  return true;
}

}  // namespace

std::optional<std::uint64_t> ParseIdleDuration(std::string_view text) {
  std::size_t at = 0;
  auto skip_blanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  std::uint64_t total = 0;
  int parts = 0;
  bool unitless = false;
  for (;;) {
    skip_blanks();
    if (at == text.size()) break;
    // A whole part, a fraction, or both; never a sign.
    const std::size_t whole_start = at;
    std::uint64_t whole = 0;
    while (at < text.size() && IsDigit(text[at])) {
      whole = whole * 10 + static_cast<std::uint64_t>(text[at++] - '0');
      if (whole > kLongest) return std::nullopt;
    }
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
      const std::size_t start = ++at;
      while (at < text.size() && IsDigit(text[at])) ++at;
      fraction = text.substr(start, at - start);
      if (fraction.empty()) return std::nullopt;  // "3." or "3.sec"
    } else if (at == whole_start) {
      return std::nullopt;  // no number here
    }
    const std::size_t number_end = at;
    skip_blanks();
    std::uint64_t unit = kMinute;  // Velmora's unit for a number alone
    if (const std::optional<Unit> found = UnitAt(text.substr(at))) {
      unit = found->usec;
      at += found->name.size();
    } else if (at == number_end && at < text.size()) {
      return std::nullopt;  // "20x", "1.2.3": something glued on
    } else {
      unitless = true;
    }
    if (whole > kLongest / unit || !Add(whole * unit, &total)) {
      return std::nullopt;
    }
    // Each decimal digit weighs a tenth of the one before, as in systemd.
    std::uint64_t weight = unit / 10;
    for (char digit : fraction) {
      if (!Add(static_cast<std::uint64_t>(digit - '0') * weight, &total)) {
        return std::nullopt;
      }
      weight /= 10;
    }
    ++parts;
  }
  // systemd would read "1h 30" as 1 h 30 s, where Velmora's unit is the
  // minute: only a number alone may go without its unit.
  if (parts == 0 || (unitless && parts > 1)) return std::nullopt;
  return total;
}

std::string FormatDuration(std::uint64_t usec) {
  const std::uint64_t seconds = usec / kSecond;
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds % 3600 / 60;
  std::string text;
  auto add = [&text](std::uint64_t value, const char* unit) {
    if (!text.empty()) text += ' ';
    text += std::to_string(value) + ' ' + unit;
  };
  if (hours > 0) add(hours, "h");
  if (minutes > 0) add(minutes, "min");
  if (hours == 0 && (minutes == 0 || seconds % 60 > 0)) add(seconds % 60, "s");
  return text;
}

}  // namespace velmora::idle
