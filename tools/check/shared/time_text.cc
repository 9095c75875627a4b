#include "tools/check/shared/time_text.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

#include "idle/time_span.h"

namespace velmora::check {
namespace {

constexpr std::uint64_t kSecond = 1000000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilTime CivilFromSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool EatSuffix(std::string_view& text, std::string_view suffix) {
  if (text.size() < suffix.size() ||
      text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  text = Trim(text.substr(0, text.size() - suffix.size()));
  return true;
}

// Exactly `digits` digits at the front of `text`, consumed.
std::optional<int> Digits(std::string_view& text, std::size_t digits) {
  if (text.size() < digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(digits);
  return value;
}

bool Eat(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "HH:MM" or "HH:MM:SS", the whole of `text`.
bool ParseClock(std::string_view text, CivilTime* t) {
  const auto hour = Digits(text, 2);
  if (!hour || !Eat(text, ':')) return false;
  const auto minute = Digits(text, 2);
  if (!minute) return false;
  std::optional<int> second = 0;
  if (Eat(text, ':')) second = Digits(text, 2);
  if (!second || !text.empty() || *hour > 23 || *minute > 59 || *second > 60)
    return false;
  t->hour = *hour, t->minute = *minute, t->second = *second;
  return true;
}

// "YYYY-MM-DD", then nothing or " HH:MM[:SS]" (or "T" between).
bool ParseDate(std::string_view text, CivilTime* t) {
  const auto year = Digits(text, 4);
  if (!year || !Eat(text, '-')) return false;
  const auto month = Digits(text, 2);
  if (!month || !Eat(text, '-')) return false;
  const auto day = Digits(text, 2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return false;
  *t = CivilTime{*year, *month, *day, 0, 0, 0};
  if (text.empty()) return true;
  if (!Eat(text, ' ') && !Eat(text, 'T')) return false;
  return ParseClock(text, t);
}

std::optional<std::uint64_t> ToUsec(std::optional<std::int64_t> seconds) {
  if (!seconds || *seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*seconds) * kSecond;
}

}  // namespace

TimeZone UtcZone() {
  return {CivilFromSeconds,
          [](const CivilTime& t) -> std::optional<std::int64_t> {
            return DaysFromCivil(t.year, static_cast<unsigned>(t.month),
                                 static_cast<unsigned>(t.day)) *
                       86400 +
                   t.hour * 3600 + t.minute * 60 + t.second;
          }};
}

TimeZone LocalZone() {
  return {[](std::int64_t seconds) {
            const std::time_t when = static_cast<std::time_t>(seconds);
            const std::tm* local = std::localtime(&when);
            if (local == nullptr) return CivilFromSeconds(seconds);
            return CivilTime{local->tm_year + 1900, local->tm_mon + 1,
                             local->tm_mday,        local->tm_hour,
                             local->tm_min,         local->tm_sec};
          },
          [](const CivilTime& t) -> std::optional<std::int64_t> {
            std::tm local{};
            local.tm_year = t.year - 1900;
            local.tm_mon = t.month - 1;
            local.tm_mday = t.day;
            local.tm_hour = t.hour;
            local.tm_min = t.minute;
            local.tm_sec = t.second;
            local.tm_isdst = -1;
            const std::time_t when = std::mktime(&local);
            if (when == static_cast<std::time_t>(-1)) return std::nullopt;
            return static_cast<std::int64_t>(when);
          }};
}

std::optional<std::uint64_t> ParseWhen(std::string_view text,
                                       std::uint64_t now_usec,
                                       const TimeZone& given) {
  text = Trim(text);
  if (text == "now") return now_usec;
  if (Eat(text, '@')) {
    std::uint64_t seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() ||
        end != text.data() + text.size()) {
      return std::nullopt;
    }
    return seconds * kSecond;
  }
  // Spans: "-12h", "+1h", "12h ago", "2d left".
  int sign = 0;
  if (Eat(text, '-')) {
    sign = -1;
  } else if (Eat(text, '+')) {
    sign = 1;
  } else if (EatSuffix(text, "ago")) {
    sign = -1;
  } else if (EatSuffix(text, "left")) {
    sign = 1;
  }
  if (sign != 0) {
    const auto span = idle::ParseIdleDuration(Trim(text));
    if (!span || (sign < 0 && *span > now_usec)) return std::nullopt;
    return sign < 0 ? now_usec - *span : now_usec + *span;
  }
  const TimeZone zone = EatSuffix(text, "UTC") ? UtcZone() : given;
  const std::int64_t now_seconds =
      static_cast<std::int64_t>(now_usec / kSecond);
  const CivilTime today = zone.to_local(now_seconds);
  const CivilTime midnight{today.year, today.month, today.day, 0, 0, 0};
  for (const auto& [word, days] : std::vector<std::pair<std::string_view, int>>{
           {"today", 0}, {"yesterday", -1}, {"tomorrow", 1}}) {
    if (text == word) {
      CivilTime t = midnight;
      t.day += days;
      return ToUsec(zone.to_utc(t));
    }
  }
  CivilTime t = midnight;
  if (ParseDate(text, &t) || ParseClock(text, &t))
    return ToUsec(zone.to_utc(t));
  return std::nullopt;
}

std::string FormatWhen(std::uint64_t usec, const TimeZone& zone) {
  const CivilTime t = zone.to_local(static_cast<std::int64_t>(usec / kSecond));
  char text[40];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string FormatSpan(std::uint64_t usec) {
  return idle::FormatDuration(usec / kSecond * kSecond);
}

}  // namespace velmora::check
