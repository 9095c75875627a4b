/* A planted DLL for the tests under Wine: what an attacker would drop beside
 * Velmora.exe under the name of a system DLL (powrprof.dll, shlwapi.dll).
 * The same file serves under every name. Its DllMain, and each function the
 * real DLL exports that Velmora uses, leave a marker file beside the DLL:
 *
 *   <name of this DLL>.DllMain.marker
 *   <name of this DLL>.<function>.marker
 *
 * so that a test can tell whether the program ever loaded it, and whether it
 * called into it. The functions then answer as the real ones would fail. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static HMODULE self;

static void LeaveMarker(const wchar_t* what) {
  wchar_t path[MAX_PATH + 64];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  lstrcatW(path, L".");
  lstrcatW(path, what);
  lstrcatW(path, L".marker");
  HANDLE file = CreateFileW(path, GENERIC_WRITE, /*dwShareMode=*/0,
                            /*lpSecurityAttributes=*/NULL, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    LeaveMarker(L"DllMain");
  }
  return TRUE;
}

/* powrprof.dll */
__declspec(dllexport) BOOLEAN WINAPI
    SetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wake_disabled) {
  (void)hibernate, (void)force, (void)wake_disabled;
  LeaveMarker(L"SetSuspendState");
  return FALSE;
}

/* shlwapi.dll */
__declspec(dllexport) BOOL WINAPI PathRemoveFileSpecW(LPWSTR path) {
  (void)path;
  LeaveMarker(L"PathRemoveFileSpecW");
  return FALSE;
}

__declspec(dllexport) BOOL WINAPI PathAppendW(LPWSTR path, LPCWSTR more) {
  (void)path, (void)more;
  LeaveMarker(L"PathAppendW");
  return FALSE;
}

__declspec(dllexport) LPWSTR WINAPI PathGetArgsW(LPCWSTR command_line) {
  LeaveMarker(L"PathGetArgsW");
  return (LPWSTR)command_line;
}
