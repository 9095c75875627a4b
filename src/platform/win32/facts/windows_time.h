// The clock of velmora-check's Windows facts: microseconds of the Unix
// epoch, the unit of every time in the SystemFacts seam.
#ifndef VELMORA_PLATFORM_WIN32_FACTS_WINDOWS_TIME_H_
#define VELMORA_PLATFORM_WIN32_FACTS_WINDOWS_TIME_H_

#include <windows.h>

#include <cstdint>

namespace velmora::win32 {

// The Unix epoch in FILETIME units (100 ns since 1601).
inline constexpr std::uint64_t kUnixEpochFiletime = 116444736000000000ULL;

// The system time now, in microseconds of the Unix epoch.
inline std::uint64_t NowMicroseconds() {
  ::FILETIME file{};
  ::GetSystemTimeAsFileTime(&file);
  const std::uint64_t ticks =
      (std::uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime;
  return (ticks - kUnixEpochFiletime) / 10;
}

}  // namespace velmora::win32

#endif  // VELMORA_PLATFORM_WIN32_FACTS_WINDOWS_TIME_H_
