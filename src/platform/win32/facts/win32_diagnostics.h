// The SystemFacts Windows can tell velmora-check.exe.
//
// Declared apart from the Platform provider (win32_platform.h) so that
// Velmora.exe, which asks none of this, neither includes nor links it.
#ifndef VELMORA_PLATFORM_WIN32_FACTS_WIN32_DIAGNOSTICS_H_
#define VELMORA_PLATFORM_WIN32_FACTS_WIN32_DIAGNOSTICS_H_

#include <memory>

#include "platform/system_facts.h"

namespace velmora {

// SystemFacts from the real Windows services: who runs a process and whether
// this program is elevated (the process token, advapi32), and which power
// states Windows has (powrprof). advapi32 and powrprof come from the system
// folder by their full path, when asked. It keeps no state. The facts Windows
// has no counterpart for (sessions and idleness, schedule, program files) keep
// their "cannot tell". Never null.
std::unique_ptr<SystemFacts> NewWin32SystemFacts();

}  // namespace velmora

#endif  // VELMORA_PLATFORM_WIN32_FACTS_WIN32_DIAGNOSTICS_H_
