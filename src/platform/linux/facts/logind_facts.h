// What the companions ask systemd-logind over the system bus, without
// requesting anything: the idle hints velmora-idle decides on, with the
// sessions and locks behind them, and (for velmora-check) what logind would
// do with a request.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_LOGIND_FACTS_H_
#define VELMORA_PLATFORM_LINUX_FACTS_LOGIND_FACTS_H_

#include "platform/system_facts.h"

namespace velmora::logind {

// --- The idle gate ---

// logind's idle hints (IdleHint, IdleSinceHintMonotonic of its Manager
// object) and the time they were read, on CLOCK_MONOTONIC and, for people,
// CLOCK_REALTIME (clocks.h); while the machine is in use, also what keeps
// it so: the sessions (ListSessions and each one's properties) and the
// inhibitor locks (ListInhibitors). `reached` is false, with `problem`
// saying why, when there is no system bus or logind does not give its
// hints; the lists may fail on their own.
IdleStatus QueryIdleStatus();

// --- Diagnostics, for velmora-check ---

// Asks logind, without requesting anything, whether it can suspend and
// hibernate now (CanSuspend, CanHibernate) and which inhibitor locks are in
// force (ListInhibitors). `reached` is false, with `problem` saying why,
// when there is no system bus or logind is not on it.
PowerStatus QueryPowerStatus();

}  // namespace velmora::logind

#endif  // VELMORA_PLATFORM_LINUX_FACTS_LOGIND_FACTS_H_
