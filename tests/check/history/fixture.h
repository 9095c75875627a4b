// Events of a night for the tests of velmora-check --history: times in
// minutes after 2026-12-13 20:00 UTC, one boot unless named.
#ifndef VELMORA_TESTS_CHECK_HISTORY_FIXTURE_H_
#define VELMORA_TESTS_CHECK_HISTORY_FIXTURE_H_

#include <cstdint>

#include "tools/check/history/model.h"

namespace velmora::check::history_fixture {

// Minutes after 2026-12-13 20:00 UTC, in microseconds.
inline constexpr std::uint64_t kEvening = 1797192000ULL * 1000000;
inline std::uint64_t M(int minutes) {
  return kEvening + static_cast<std::uint64_t>(minutes) * 60 * 1000000;
}

inline constexpr char kBoot[] = "b1";
inline constexpr char kConfig[] = "/etc/velmora/Velmora.ini";
inline constexpr char kBackup[] = "/usr/local/bin/backup";

inline HistoryEvent Start(int at, const char* boot = kBoot) {
  return {.usec = M(at), .boot = boot, .kind = EventKind::kServiceStart};
}
inline HistoryEvent Busy(int at, const char* why, const char* boot = kBoot) {
  return {.usec = M(at),
          .boot = boot,
          .kind = EventKind::kGate,
          .gate = "busy",
          .in_use = why};
}
inline HistoryEvent NotYet(int at) {
  return {.usec = M(at),
          .boot = kBoot,
          .kind = EventKind::kGate,
          .gate = "not-yet",
          .idle_usec = 60000000,
          .wanted_usec = 20ULL * 60000000};
}
inline HistoryEvent Idle(int at, const char* boot = kBoot) {
  return {.usec = M(at),
          .boot = boot,
          .kind = EventKind::kGate,
          .gate = "idle",
          .idle_usec = 25ULL * 60000000,
          .wanted_usec = 20ULL * 60000000};
}
inline HistoryEvent Veto(int at, const char* program = kBackup,
                         std::size_t line = 4, const char* boot = kBoot) {
  return {.usec = M(at),
          .boot = boot,
          .kind = EventKind::kRun,
          .outcome = "kept-awake",
          .program = program,
          .filter = program,
          .line = line,
          .line_text = program,
          .config = kConfig};
}
inline HistoryEvent Asked(int at, const char* outcome, const char* answer = "",
                          const char* boot = kBoot) {
  return {.usec = M(at),
          .boot = boot,
          .kind = EventKind::kRun,
          .outcome = outcome,
          .config = kConfig,
          .answer = answer};
}
inline HistoryEvent Suspend(int at, const char* boot = kBoot) {
  return {.usec = M(at),
          .boot = boot,
          .kind = EventKind::kSleep,
          .state = "suspend"};
}
inline HistoryEvent Resume(int at, const char* boot = kBoot) {
  return {.usec = M(at),
          .boot = boot,
          .kind = EventKind::kWake,
          .state = "suspend"};
}

}  // namespace velmora::check::history_fixture

#endif  // VELMORA_TESTS_CHECK_HISTORY_FIXTURE_H_
