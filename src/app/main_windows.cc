// The Windows entry point: one pass over the real Win32 services.
#include <memory>

#include "app/run.h"
#include "platform/win32/win32_platform.h"

// Declared here so that the entry point needs no Windows header: the start-up
// code of the wide-character GUI runtime (-municode -mwindows) calls this C
// symbol with the system's calling convention. None of the four arguments is
// used; the command line is read through the platform instead.
extern "C" int __stdcall wWinMain(void* /*instance*/, void* /*prev_instance*/,
                                  wchar_t* /*command_line*/,
                                  int /*show_command*/) {
  const std::unique_ptr<velmora::Platform> platform =
      velmora::NewWin32Platform();
  velmora::Run(*platform);
  return 0;
}
