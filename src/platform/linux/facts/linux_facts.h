// The SystemFacts of the Linux companions, velmora-check and velmora-idle,
// each onto what the system tells:
//
//   process details    /proc/PID: its name, its owner, why its image is hidden
//   privilege          root or not
//   power, idleness    logind's properties, sessions and inhibitor locks
//   last wake          the sleep hook's record and systemd's sleep.target
//   schedule           systemd's properties of the timer and its service
//   system records     the journal's entries of Velmora, the gate and sleep
//   program files      every link followed, a script's "#!" line
//
// A library of its own, apart from the Platform provider (linux_platform.h),
// so that velmora, which asks none of this, neither links nor carries it.
// fact_formats.h parses what the system says, process_details.h reads
// /proc, logind_facts.h and systemd_client.h ask logind and systemd,
// journal_reader.h reads the journal and program_file.h follows a program
// file; the object behind NewLinuxSystemFacts only hands over to these.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_LINUX_FACTS_H_
#define VELMORA_PLATFORM_LINUX_FACTS_LINUX_FACTS_H_

#include <memory>

#include "platform/system_facts.h"

namespace velmora {

// The real facts. It keeps no state. Never null.
std::unique_ptr<SystemFacts> NewLinuxSystemFacts();

}  // namespace velmora

#endif  // VELMORA_PLATFORM_LINUX_FACTS_LINUX_FACTS_H_
