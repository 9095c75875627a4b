// The Linux provider's read-only questions to systemd's service manager, for
// velmora-check: whether Velmora's timer is enabled and running, when it ran
// and runs next, and what its service gives the idle gate.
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

}  // namespace velmora::systemd

#endif  // VELMORA_PLATFORM_LINUX_SYSTEMD_CLIENT_H_
