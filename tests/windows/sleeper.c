/* A stand-in for a running program in the tests under Wine: copied to any
 * path, it runs until its standard input is closed or its lifetime is over
 * (two minutes unless told otherwise, so that nothing outlives a broken test
 * run).
 *
 *   sleeper.exe [--hold FILE] [--window] [--ignore-input] [--lifetime SECS]
 *               [--load DLL]
 *
 * --hold FILE      opens FILE for reading without sharing and keeps it open,
 *                  as an editor might, so that nobody else can open it.
 * --window         creates a top-level window, so that the tests can show
 *                  their window detector sees one.
 * --ignore-input   runs for its whole lifetime whatever its input does.
 * --lifetime SECS  ends after SECS seconds at the latest.
 * --load DLL       loads DLL by its bare name, the way the system's loader
 *                  looks for a DLL that is not a known one, so that the tests
 *                  can show a planted DLL is found where they put it.
 *
 * Prints "ready" on standard output once it is set up; exits with code 3 if
 * it cannot be. */
#define WIN32_LEAN_AND_MEAN
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static DWORD WINAPI DrainInput(LPVOID unused) {
  (void)unused;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(in, buffer, sizeof buffer, &got, NULL) && got > 0) {
  }
  return 0;
}

static void Say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text),
            &written, NULL);
}

int wmain(int argc, wchar_t** argv) {
  HANDLE held = INVALID_HANDLE_VALUE;
  HWND window = NULL;
  BOOL watch_input = TRUE;
  DWORD lifetime_ms = 120000;
  for (int i = 1; i < argc; ++i) {
    if (wcscmp(argv[i], L"--hold") == 0 && i + 1 < argc) {
      held = CreateFileW(argv[++i], GENERIC_READ, /*dwShareMode=*/0,
                         /*lpSecurityAttributes=*/NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/NULL);
      if (held == INVALID_HANDLE_VALUE) return 3;
    } else if (wcscmp(argv[i], L"--window") == 0) {
      window = CreateWindowExW(/*dwExStyle=*/0, L"STATIC", L"sleeper",
                               WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               /*hWndParent=*/NULL, /*hMenu=*/NULL,
                               GetModuleHandleW(NULL), /*lpParam=*/NULL);
      if (window == NULL) return 3;
    } else if (wcscmp(argv[i], L"--ignore-input") == 0) {
      watch_input = FALSE;
    } else if (wcscmp(argv[i], L"--load") == 0 && i + 1 < argc) {
      if (LoadLibraryW(argv[++i]) == NULL) return 3;
    } else if (wcscmp(argv[i], L"--lifetime") == 0 && i + 1 < argc) {
      lifetime_ms = (DWORD)wcstoul(argv[++i], NULL, 10) * 1000;
    } else {
      return 3;
    }
  }
  Say("ready\n");

  HANDLE drain = NULL;
  if (watch_input) {
    drain = CreateThread(/*lpThreadAttributes=*/NULL, /*dwStackSize=*/0,
                         DrainInput, /*lpParameter=*/NULL,
                         /*dwCreationFlags=*/0, /*lpThreadId=*/NULL);
  }
  if (drain != NULL) {
    WaitForSingleObject(drain, lifetime_ms);
    CloseHandle(drain);
  } else {
    Sleep(lifetime_ms);
  }
  if (window != NULL) DestroyWindow(window);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  return 0;
}
