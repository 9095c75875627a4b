// velmora-idle's judgement, apart from its arguments and its output: what
// the session manager says, when the machine last woke, the verdict, and
// the line and journal fields that tell it. velmora-idle's main parses the
// idle time, calls it and writes what it returns.
#ifndef VELMORA_IDLE_IDLE_GATE_H_
#define VELMORA_IDLE_IDLE_GATE_H_

#include <cstdint>

#include "idle/gate_log.h"
#include "platform/system_facts.h"

namespace velmora::idle {

// Whether the machine has been idle for `needed_usec`, by what `facts`
// tell: kIdle lets the run through; kBusy and kNotYet skip it; kUnknown
// skips it too, because the session manager or the last wake could not be
// told (a machine that cannot be asked could not be put to sleep either).
// The last wake is asked only of an idle machine. `message` is the one line
// "velmora-idle: ..." that says why.
GateRecord JudgeIdleness(SystemFacts& facts, std::uint64_t needed_usec);

// The record of a run that could not give up CAP_SYS_PTRACE, which the
// gate never needs: it skips the run without asking anything.
GateRecord CapabilityKept(std::uint64_t needed_usec);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_IDLE_GATE_H_
