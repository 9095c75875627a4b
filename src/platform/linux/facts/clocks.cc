#include "platform/linux/facts/clocks.h"

#include <time.h>

namespace velmora::clocks {
namespace {

std::uint64_t Microseconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

// `later` minus `earlier`, or 0 when `earlier` is not earlier.
std::uint64_t Since(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

}  // namespace

Reading Now() {
  return {Microseconds(CLOCK_REALTIME), Microseconds(CLOCK_MONOTONIC),
          Microseconds(CLOCK_BOOTTIME)};
}

std::uint64_t WallTimeOf(std::uint64_t monotonic, const Reading& now) {
  if (monotonic == 0) return 0;
  return Since(now.realtime, Since(now.monotonic, monotonic));
}

std::uint64_t MonotonicOfBoottime(std::uint64_t boottime, const Reading& now) {
  return Since(now.monotonic, Since(now.boottime, boottime));
}

}  // namespace velmora::clocks
