// The Linux provider's read-only questions to systemd's service manager: for
// velmora-check, whether Velmora's timer is enabled and running, when it ran
// and runs next, and what its service gives the idle gate; for the gate and
// velmora-check, when the machine last woke from sleep.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_SYSTEMD_CLIENT_H_
#define VELMORA_PLATFORM_LINUX_FACTS_SYSTEMD_CLIENT_H_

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

// The package's sleep hook (dist/linux/velmora.sleep) writes the moment of
// each resume here: systemd-sleep runs it after every kind of sleep, before
// sleep.target stops.
inline constexpr char kWakeRecord[] = "/run/velmora/last-wake";

// When the machine last woke from sleep or hibernation, on CLOCK_MONOTONIC
// and, for people, on CLOCK_REALTIME as it reads now (clocks.h: a clock set
// after the resume moves neither): the later of what the sleep hook
// recorded at `record` (CLOCK_BOOTTIME) and the moment sleep.target last
// became inactive (InactiveEnterTimestampMonotonic), which systemd forgets
// when it unloads the unit, soon after the resume.
// `sleeping` tells whether sleep.target is not inactive now (ActiveState):
// a sleep is being entered, or left before the hook ran. `reached` is
// false, with `problem` saying why, when there is no system bus, systemd is
// not on it, or a record exists but cannot be read.
WakeStatus QueryLastWake(const std::string& record);

}  // namespace velmora::systemd

#endif  // VELMORA_PLATFORM_LINUX_FACTS_SYSTEMD_CLIENT_H_
