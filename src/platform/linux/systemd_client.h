// The Linux provider's read-only questions to systemd's service manager: for
// velmora-check, whether Velmora's timer is enabled and running, when it ran
// and runs next, and what its service gives the idle gate; for the gate and
// velmora-check, when the machine last woke from sleep.
#ifndef VELMORA_PLATFORM_LINUX_SYSTEMD_CLIENT_H_
#define VELMORA_PLATFORM_LINUX_SYSTEMD_CLIENT_H_

#include <string>

#include "platform/system_facts.h"

namespace velmora::systemd {

// Reads the unit properties of `timer` (UnitFileState, ActiveState,
// LastTriggerUSec, NextElapseUSecRealtime) and of `service` (Environment,
// User), loading their unit files as `systemctl show` does; starts, stops
// and changes nothing. `reached` is false, with `problem` saying why, when
// there is no system bus or systemd is not on it.
ScheduleStatus QueryScheduleStatus(const std::string& timer,
                                   const std::string& service);

// When the machine last woke from sleep or hibernation: the moment
// sleep.target last became inactive (InactiveEnterTimestampMonotonic,
// turned into CLOCK_REALTIME by the time passed since, so that a clock set
// after the resume does not move it), and whether it is not inactive now
// (ActiveState). Every sleep logind starts (suspend, hibernate, hybrid and
// suspend-then-hibernate) pulls sleep.target in, and systemd stops it once
// the machine has resumed. `reached` is false, with `problem` saying why,
// when there is no system bus or systemd is not on it.
WakeStatus QueryLastWake();

}  // namespace velmora::systemd

#endif  // VELMORA_PLATFORM_LINUX_SYSTEMD_CLIENT_H_
