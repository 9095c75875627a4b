#include "platform/linux/facts/fact_formats.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace velmora::fact_formats {

bool StatIsKernelThread(std::string_view stat) {
  // The kernel's PF_KTHREAD.
  constexpr std::uint64_t kKernelThread = 0x00200000;
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return false;
  std::string_view rest = stat.substr(name_end + 1);
  // Behind the name: state, ppid, pgrp, session, tty_nr, tpgid, flags.
  for (int field = 0; field < 7; ++field) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (field == 6) {
      std::uint64_t flags = 0;
      const auto [ptr, ec] =
          std::from_chars(rest.data(), rest.data() + end, flags);
      return ec == std::errc() && ptr == rest.data() + end &&
             (flags & kKernelThread) != 0;
    }
    rest.remove_prefix(end);
  }
  return false;
}

std::optional<std::uint32_t> StatusRealUid(std::string_view status) {
  constexpr std::string_view kKey = "Uid:";
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    line.remove_prefix(start);
    std::uint32_t uid = 0;
    const auto [ptr, ec] =
        std::from_chars(line.data(), line.data() + line.size(), uid);
    if (ec != std::errc() || ptr == line.data()) return std::nullopt;
    if (ptr != line.data() + line.size() && *ptr != '\t' && *ptr != ' ') {
      return std::nullopt;
    }
    return uid;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ParseWakeRecord(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  constexpr std::uint64_t kMicro = 1000000;
  std::uint64_t seconds = 0;
  const auto [end, ec] =
      std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  if (ec != std::errc() || end != whole.data() + whole.size() ||
      whole.empty() || seconds >= UINT64_MAX / kMicro) {
    return std::nullopt;
  }
  if (dot != std::string_view::npos &&
      (fraction.empty() || fraction.size() > 6)) {
    return std::nullopt;
  }
  std::uint64_t micro = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    micro = micro * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return seconds * kMicro + micro;
}

PowerAnswer PowerAnswerFromLogind(std::string_view answer) {
  struct Entry {
    std::string_view text;
    PowerAnswer answer;
  };
  static constexpr Entry kAnswers[] = {
      {"yes", PowerAnswer::kYes},
      {"no", PowerAnswer::kNo},
      {"na", PowerAnswer::kNotAvailable},
      {"challenge", PowerAnswer::kChallenge},
  };
  for (const Entry& entry : kAnswers) {
    if (entry.text == answer) return entry.answer;
  }
  return PowerAnswer::kUnknown;
}

}  // namespace velmora::fact_formats
