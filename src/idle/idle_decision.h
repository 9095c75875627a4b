// velmora-idle's rules, apart from logind: reading the idle time the user
// set, and deciding from logind's idle hints whether the machine has been
// idle long enough for Velmora to run.
#ifndef VELMORA_IDLE_IDLE_DECISION_H_
#define VELMORA_IDLE_IDLE_DECISION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::idle {

// The idle time when none is given.
inline constexpr std::uint64_t kDefaultIdleMicroseconds = 20ULL * 60 * 1000000;

// Reads an idle time written as systemd writes time spans: one or more
// numbers, each followed by a unit ("s", "sec", "m", "min", "h", "hr") with
// optional blanks between them, as in "20min", "1h 30min" or "90s". A bare
// number counts as minutes. Returns the time in microseconds, or nothing
// when the text is empty, holds anything else, or is longer than a year.
std::optional<std::uint64_t> ParseIdleDuration(std::string_view text);

// What logind's Manager object reports: IdleHint, and IdleSinceHint in
// microseconds of CLOCK_REALTIME (0 when no session has reported a time).
struct LogindIdle {
  bool idle_hint = false;
  std::uint64_t idle_since_usec = 0;
};

enum class Verdict {
  kIdle,    // idle for at least the time asked for: let Velmora run
  kNotYet,  // idle, but for less than that
  kBusy,    // a session is in use, or a program holds an idle inhibitor
};

struct Decision {
  Verdict verdict = Verdict::kBusy;
  // How long the machine has been idle; nothing when logind gave no time.
  std::optional<std::uint64_t> idle_for_usec;
};

// logind's aggregate hint is false while any session is active or an idle
// inhibitor is held. A hint without a time is what logind reports with no
// session at all: nobody is there to disturb, so that counts as idle. A time
// in the future (the clock was set back) counts as idle for no time yet.
Decision Decide(const LogindIdle& logind, std::uint64_t now_usec,
                std::uint64_t needed_usec);

// "25 min", "1 h 5 min", "40 s": the one line velmora-idle prints.
std::string FormatDuration(std::uint64_t usec);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_IDLE_DECISION_H_
