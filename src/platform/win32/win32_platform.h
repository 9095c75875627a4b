// The Platform that calls the real Windows services.
//
// Declared apart from its implementation so that the entry point and the
// tests can create one without seeing a Windows header.
#ifndef VELMORA_PLATFORM_WIN32_WIN32_PLATFORM_H_
#define VELMORA_PLATFORM_WIN32_WIN32_PLATFORM_H_

#include <memory>

#include "platform/platform.h"

namespace velmora {

// A Platform whose every method forwards to the Windows function of the same
// name (kernel32, shlwapi, powrprof) with the caller's arguments. It keeps no
// state and owns no handle: each handle it returns belongs to the caller.
// shlwapi and powrprof come from the system folder by their full path, never
// from the program's folder. Creating one also limits, where the system can,
// the search for every DLL the process loads later to the system folder.
// velmora-check.exe adds the facts of facts/win32_diagnostics.h.
std::unique_ptr<Platform> NewWin32Platform();

}  // namespace velmora

#endif  // VELMORA_PLATFORM_WIN32_WIN32_PLATFORM_H_
