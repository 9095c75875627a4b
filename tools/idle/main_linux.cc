// velmora-idle: exits 0 when logind reports the machine idle for at least
// the given time, so that velmora.service can run Velmora only then
// (ExecCondition=). Velmora itself stays as it is: one pass, no output.
//
// Exit codes, chosen for ExecCondition=: 1 to 254 skip the run quietly,
// 255 marks the unit failed. A mistyped idle time must not pass unnoticed
// (the machine would never sleep), so it is 255; no logind means no one to
// ask for sleep either, so that run is skipped like a busy one.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "idle/gate_log.h"
#include "idle/idle_decision.h"
#include "idle/idle_reasons.h"
#include "idle/time_span.h"
#include "platform/linux/capabilities.h"
#include "platform/linux/facts/linux_facts.h"
#include "platform/linux/journal_writer.h"
#include "platform/system_facts.h"

namespace {

constexpr int kExitIdle = 0;
constexpr int kExitNotIdle = 1;
constexpr int kExitNoLogind = 2;
constexpr int kExitUsage = 255;

constexpr char kUsage[] =
    "Usage: velmora-idle [IDLE-TIME]\n"
    "Exits 0 when systemd-logind reports this machine idle for at least\n"
    "IDLE-TIME (default 20min), written as systemd writes time spans: 45min,\n"
    "1h 30min, 1.5h, 90s, 30 minutes, 1d; a number alone is minutes.\n"
    "Exits 1 when the machine is in use or not idle long enough,\n"
    "2 when logind cannot be asked, and 255 for a mistake in the arguments.\n"
    "A machine with no session at all counts as idle. The idle time counts\n"
    "from the last wake from sleep or hibernation when that came later.\n";

// Why the machine counts as in use, as logind tells it.
std::string InUse(const velmora::IdleStatus& status) {
  const std::vector<std::string> reasons = velmora::idle::BusyReasons(status);
  if (reasons.empty()) {
    return " (logind names no session in use and no idle lock)";
  }
  std::string text = ":";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i ? "; " : " ") + reasons[i];
  }
  return text;
}

// The verdict's line: under systemd, whose stdout is the journal, one entry
// with the same facts as fields; on a terminal, the line alone.
void Say(velmora::idle::GateRecord record) {
  if (velmora::journal::StdoutIsJournal() &&
      velmora::journal::WriteEntry(velmora::idle::GateLogFields(record))) {
    return;
  }
  std::printf("%s\n", record.message.c_str());
}

// What the session manager says now, as the provider's facts tell it (the
// same reading velmora-check reports); unreached when it cannot tell.
velmora::IdleStatus ReadIdleStatus(velmora::SystemFacts& facts) {
  velmora::IdleStatus status;
  if (!facts.GetIdleStatus(&status)) {
    status = velmora::IdleStatus{};
    status.problem = "the system does not say";
  }
  return status;
}

// When the machine last woke; asked only while it is idle (a machine in use
// needs no more asking), and unreached when the provider cannot tell.
velmora::WakeStatus ReadWakeStatus(velmora::SystemFacts& facts,
                                   const velmora::IdleStatus& idle) {
  velmora::WakeStatus wake;
  wake.reached = !idle.hints.idle_hint;
  if (idle.hints.idle_hint && !facts.GetWakeStatus(&wake)) {
    wake = velmora::WakeStatus{};
    wake.problem = "the system does not say";
  }
  return wake;
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::idle::FormatDuration;
  using velmora::idle::Verdict;

  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("velmora-idle " VELMORA_VERSION);
      return 0;
    }
    // systemd passes "1h 30min" as one word or two, as the user quoted it.
    if (!text.empty()) text += ' ';
    text += arg;
  }
  std::uint64_t needed = velmora::idle::kDefaultIdleMicroseconds;
  if (argc > 1) {
    const auto parsed = velmora::idle::ParseIdleDuration(text);
    if (!parsed) {
      std::fprintf(stderr, "velmora-idle: not an idle time: \"%s\"\n%s",
                   text.c_str(), kUsage);
      return kExitUsage;
    }
    needed = *parsed;
  }

  velmora::idle::GateRecord record;
  record.wanted_usec = needed;
  // The service's capability is for velmora's process snapshot; the gate
  // never needs it, and speaks to the bus without it.
  if (!velmora::capabilities::DropProcessTracing()) {
    record.verdict = "unknown";
    record.message =
        "velmora-idle: cannot drop CAP_SYS_PTRACE; skipping this run";
    Say(record);
    return kExitNotIdle;
  }
  const std::unique_ptr<velmora::SystemFacts> facts =
      velmora::NewLinuxSystemFacts();
  const velmora::IdleStatus status = ReadIdleStatus(*facts);
  if (!status.reached) {
    record.verdict = "unknown";
    record.message = "velmora-idle: cannot tell whether the machine is idle (" +
                     status.problem + "); skipping this run";
    Say(record);
    return kExitNoLogind;
  }
  // A machine just woken may have been idle all night by logind's count.
  const velmora::WakeStatus wake = ReadWakeStatus(*facts, status);
  if (!wake.reached) {
    record.verdict = "unknown";
    record.message = "velmora-idle: cannot tell when the machine last woke (" +
                     wake.problem + "); skipping this run";
    Say(record);
    return kExitNoLogind;
  }
  const auto decision = velmora::idle::Decide(
      status.hints, velmora::idle::WakeMoment(wake, status.now_usec),
      status.now_usec, needed);
  const std::string since = decision.since_wake ? " since the last wake" : "";
  const std::string needed_text = FormatDuration(needed);
  record.idle_usec = decision.idle_for_usec;
  switch (decision.verdict) {
    case Verdict::kBusy:
      record.verdict = "busy";
      record.in_use = velmora::idle::BusyReasons(status);
      record.message =
          "velmora-idle: in use" + InUse(status) + "; skipping this run";
      Say(record);
      return kExitNotIdle;
    case Verdict::kNotYet:
      record.verdict = "not-yet";
      record.message =
          (decision.since_wake
               ? "velmora-idle: woke " +
                     FormatDuration(*decision.idle_for_usec) + " ago"
               : "velmora-idle: idle for " +
                     FormatDuration(*decision.idle_for_usec)) +
          ", less than " + needed_text + "; skipping this run";
      Say(record);
      return kExitNotIdle;
    case Verdict::kIdle:
      record.verdict = "idle";
      record.message = decision.idle_for_usec
                           ? "velmora-idle: idle for " +
                                 FormatDuration(*decision.idle_for_usec) +
                                 since + " (at least " + needed_text + ")"
                           : std::string("velmora-idle: idle (no session)");
      Say(record);
      return kExitIdle;
  }
  return kExitNotIdle;
}
