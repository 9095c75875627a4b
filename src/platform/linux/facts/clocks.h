// The clocks behind the idle gate's times. logind stamps idleness on
// CLOCK_MONOTONIC (IdleSinceHintMonotonic, beside a CLOCK_REALTIME twin),
// systemd stamps the end of sleep.target on CLOCK_MONOTONIC, and the
// package's sleep hook records each resume on CLOCK_BOOTTIME (the first
// field of /proc/uptime). The gate measures on CLOCK_MONOTONIC, which no
// step of the wall clock moves: NTP at boot, an RTC kept in local time for
// another system, or `date -s` would otherwise count as idleness (or,
// stepped back, hold the machine awake). CLOCK_REALTIME only places a
// moment for people.
//
// Across a sleep: CLOCK_MONOTONIC stops while the machine is suspended or
// hibernated, CLOCK_BOOTTIME runs on, so their difference is the time spent
// asleep since boot and changes only during a sleep. A moment of
// CLOCK_BOOTTIME after which the machine has not slept lies as long ago on
// CLOCK_MONOTONIC: the hook's record, written at each resume, converts
// exactly until the next sleep, and that sleep's resume writes a new one.
// A logind stamp taken before a sleep is, on CLOCK_MONOTONIC, the awake
// time since it, without the sleep; the gate counts from the later of the
// stamp and the wake, which then is the wake, so the sleep's length never
// enters the count.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_CLOCKS_H_
#define VELMORA_PLATFORM_LINUX_FACTS_CLOCKS_H_

#include <cstdint>

namespace velmora::clocks {

// The three clocks at one moment, in microseconds.
struct Reading {
  std::uint64_t realtime = 0;   // CLOCK_REALTIME: since 1970, as set
  std::uint64_t monotonic = 0;  // CLOCK_MONOTONIC: since boot, awake only
  std::uint64_t boottime = 0;   // CLOCK_BOOTTIME: since boot, asleep too
};

// The three clocks now, read one right after another.
Reading Now();

// The moment `monotonic` of CLOCK_MONOTONIC on the wall clock as it reads
// at `now`: as long before now.realtime as it is before now.monotonic (a
// moment after now counts as now). 0, no time, stays 0.
std::uint64_t WallTimeOf(std::uint64_t monotonic, const Reading& now);

// The moment `boottime` of CLOCK_BOOTTIME, after which the machine has not
// slept, on CLOCK_MONOTONIC: as long before now on each (a moment after now
// counts as now). 0 when that would come before boot, which only a sleep
// after it can make so.
std::uint64_t MonotonicOfBoottime(std::uint64_t boottime, const Reading& now);

}  // namespace velmora::clocks

#endif  // VELMORA_PLATFORM_LINUX_FACTS_CLOCKS_H_
