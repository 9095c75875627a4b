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
#include <string>
#include <string_view>

#include "idle/gate_log.h"
#include "idle/idle_gate.h"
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

// What velmora-idle's exit status tells ExecCondition=.
int ExitCode(velmora::journal_schema::GateVerdict verdict) {
  using velmora::journal_schema::GateVerdict;
  switch (verdict) {
    case GateVerdict::kIdle:
      return kExitIdle;
    case GateVerdict::kBusy:
    case GateVerdict::kNotYet:
      return kExitNotIdle;
    case GateVerdict::kUnknown:
      break;
  }
  return kExitNoLogind;
}

// The verdict's line: under systemd, whose stdout is the journal, one entry
// with the same facts as fields; on a terminal, the line alone.
void Say(const velmora::idle::GateRecord& record) {
  if (velmora::journal::StdoutIsJournal() &&
      velmora::journal::WriteEntry(velmora::idle::GateLogFields(record))) {
    return;
  }
  std::printf("%s\n", record.message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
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

  // The service's capability is for velmora's process snapshot; the gate
  // never needs it, and speaks to the bus without it.
  if (!velmora::capabilities::DropProcessTracing()) {
    Say(velmora::idle::CapabilityKept(needed));
    return kExitNotIdle;
  }
  const std::unique_ptr<velmora::SystemFacts> facts =
      velmora::NewLinuxSystemFacts();
  const velmora::idle::GateRecord record =
      velmora::idle::JudgeIdleness(*facts, needed);
  Say(record);
  return ExitCode(record.verdict);
}
