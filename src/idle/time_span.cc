#include "idle/time_span.h"

#include <array>

namespace velmora::idle {
namespace {

constexpr std::uint64_t kSecond = 1000000;
constexpr std::uint64_t kLongest = 366ULL * 24 * 3600 * kSecond;

struct Unit {
  std::string_view name;
  std::uint64_t usec;
};

// Longer names first, so that "min" is not read as "m" followed by "in".
constexpr std::array<Unit, 6> kUnits = {{{"min", 60 * kSecond},
                                         {"sec", kSecond},
                                         {"hr", 3600 * kSecond},
                                         {"s", kSecond},
                                         {"m", 60 * kSecond},
                                         {"h", 3600 * kSecond}}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint64_t> ParseIdleDuration(std::string_view text) {
  std::size_t at = 0;
  auto skip_blanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  skip_blanks();
  if (at == text.size()) return std::nullopt;

  std::uint64_t total = 0;
  int parts = 0;
  while (at < text.size()) {
    if (!IsDigit(text[at])) return std::nullopt;
    std::uint64_t number = 0;
    while (at < text.size() && IsDigit(text[at])) {
      number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
      if (number > kLongest) return std::nullopt;
      ++at;
    }
    skip_blanks();
    std::uint64_t unit = 0;
    for (const Unit& candidate : kUnits) {
      if (text.substr(at, candidate.name.size()) == candidate.name) {
        unit = candidate.usec;
        at += candidate.name.size();
        break;
      }
    }
    if (unit == 0) {
      // Only a lone number may go without its unit.
      if (parts > 0 || at != text.size()) return std::nullopt;
      unit = 60 * kSecond;
    }
    if (number > kLongest / unit || total + number * unit > kLongest) {
      return std::nullopt;
    }
    total += number * unit;
    ++parts;
    skip_blanks();
  }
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
