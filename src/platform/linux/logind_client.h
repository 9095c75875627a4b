// The Linux provider's conversations with systemd-logind over the system
// bus: the sleep or hibernation request, the idle hints velmora-idle decides
// on with the sessions and locks behind them, and (for velmora-check only)
// the read-only questions about what logind would do with a request.
#ifndef VELMORA_PLATFORM_LINUX_LOGIND_CLIENT_H_
#define VELMORA_PLATFORM_LINUX_LOGIND_CLIENT_H_

#include <optional>
#include <string>

#include "platform/system_facts.h"

namespace velmora::logind {

// What logind made of a request.
struct RequestOutcome {
  bool accepted = false;
  std::string method;   // the method that answered last; empty: no bus
  std::string error;    // the D-Bus error name when refused
  std::string message;  // its human-readable text
};

// Asks logind to suspend (`hibernate` false) or hibernate the machine, with
// SuspendWithFlags/HibernateWithFlags and, on logind before version 246 only,
// Suspend/Hibernate. With `respect_inhibitors`, block inhibitor locks hold
// even when the caller is root. Never asks for interactive authorization.
// `accepted` is false when there is no system bus, logind is not on it, or
// it refused.
RequestOutcome RequestSuspend(bool hibernate, bool respect_inhibitors);

// --- The idle gate ---

// logind's idle hints (IdleHint, IdleSinceHintMonotonic of its Manager
// object) and the time they were read, on CLOCK_MONOTONIC and, for people,
// CLOCK_REALTIME (clocks.h); while the machine is in use, also what keeps
// it so: the sessions (ListSessions and each one's properties) and the
// inhibitor locks (ListInhibitors). `reached` is false, with `problem`
// saying why, when there is no system bus or logind does not give its
// hints; the lists may fail on their own.
IdleStatus QueryIdleStatus();

// --- Diagnostics, for velmora-check only ---

// Asks logind, without requesting anything, whether it can suspend and
// hibernate now (CanSuspend, CanHibernate) and which inhibitor locks are in
// force (ListInhibitors). `reached` is false, with `problem` saying why,
// when there is no system bus or logind is not on it.
PowerStatus QueryPowerStatus();

}  // namespace velmora::logind

#endif  // VELMORA_PLATFORM_LINUX_LOGIND_CLIENT_H_
