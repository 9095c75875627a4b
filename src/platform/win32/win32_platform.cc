#include "platform/win32/win32_platform.h"

// clang-format off
#include <windows.h>
#include <powrprof.h>
#include <shlwapi.h>
#include <tlhelp32.h>
// clang-format on

#include <cstddef>
#include <cwchar>
#include <type_traits>

#include "platform/win32/system_library.h"

namespace velmora {
namespace {

using win32::FindFunction;
using win32::SystemLibrary;

// Our declarations stand in for the system's, so each pair must agree in
// size (and layout, for the process record) for the casts below to hold.
static_assert(sizeof(DWORD) == sizeof(::DWORD));
static_assert(sizeof(BOOL) == sizeof(::BOOL));
static_assert(sizeof(LONG) == sizeof(::LONG));
static_assert(sizeof(ULONG_PTR) == sizeof(::ULONG_PTR));
static_assert(sizeof(Handle) == sizeof(::HANDLE));
static_assert(sizeof(char16_t) == sizeof(wchar_t),
              "Windows text is UTF-16: wchar_t must be a 16-bit unit");
static_assert(kInvalidFileSize == INVALID_FILE_SIZE);
static_assert(kMaxPath == MAX_PATH);
static_assert(kGenericRead == GENERIC_READ);
static_assert(kOpenExisting == OPEN_EXISTING);
static_assert(kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(kCpAcp == CP_ACP);
static_assert(kCpUtf8 == CP_UTF8);
static_assert(kTh32csSnapProcess == TH32CS_SNAPPROCESS);
static_assert(kProcessQueryLimitedInformation ==
              PROCESS_QUERY_LIMITED_INFORMATION);

static_assert(sizeof(ProcessEntry32W) == sizeof(PROCESSENTRY32W));
static_assert(std::is_standard_layout_v<ProcessEntry32W>);
#define VELMORA_SAME_OFFSET(ours, theirs)          \
  static_assert(offsetof(ProcessEntry32W, ours) == \
                offsetof(PROCESSENTRY32W, theirs))
VELMORA_SAME_OFFSET(dwSize, dwSize);
VELMORA_SAME_OFFSET(cntUsage, cntUsage);
VELMORA_SAME_OFFSET(th32ProcessID, th32ProcessID);
VELMORA_SAME_OFFSET(th32DefaultHeapID, th32DefaultHeapID);
VELMORA_SAME_OFFSET(th32ModuleID, th32ModuleID);
VELMORA_SAME_OFFSET(cntThreads, cntThreads);
VELMORA_SAME_OFFSET(th32ParentProcessID, th32ParentProcessID);
VELMORA_SAME_OFFSET(pcPriClassBase, pcPriClassBase);
VELMORA_SAME_OFFSET(dwFlags, dwFlags);
VELMORA_SAME_OFFSET(szExeFile, szExeFile);
#undef VELMORA_SAME_OFFSET

// Handle is the HANDLE's bits as an integer, so INVALID_HANDLE_VALUE (all
// bits set) and null map onto kInvalidHandleValue and kNullHandle.
::HANDLE ToWin(Handle handle) { return reinterpret_cast<::HANDLE>(handle); }
Handle FromWin(::HANDLE handle) { return reinterpret_cast<Handle>(handle); }

wchar_t* ToWin(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
const wchar_t* ToWin(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
const char16_t* FromWin(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}

// Our DWORD is uint32_t (unsigned int); the system's is unsigned long. Same
// size, so a pointer to one serves as a pointer to the other.
::DWORD* ToWin(DWORD* value) { return reinterpret_cast<::DWORD*>(value); }

// The signatures of the functions taken from those DLLs, checked against the
// system's declarations.
using SetSuspendStateFunction = ::BOOLEAN WINAPI(::BOOLEAN, ::BOOLEAN,
                                                 ::BOOLEAN);
using PathRemoveFileSpecWFunction = ::BOOL WINAPI(::LPWSTR);
using PathAppendWFunction = ::BOOL WINAPI(::LPWSTR, ::LPCWSTR);
using PathGetArgsWFunction = ::LPWSTR WINAPI(::LPCWSTR);
static_assert(
    std::is_same_v<decltype(::SetSuspendState), SetSuspendStateFunction>);
static_assert(std::is_same_v<decltype(::PathRemoveFileSpecW),
                             PathRemoveFileSpecWFunction>);
static_assert(std::is_same_v<decltype(::PathAppendW), PathAppendWFunction>);
static_assert(std::is_same_v<decltype(::PathGetArgsW), PathGetArgsWFunction>);

// Newer systems (Windows 8, and 7 with update KB2533623) can drop the
// program's folder from the search for every DLL the process loads later,
// by whatever name. Windows 6.0 has no such function, so it is looked up at
// run time, and its absence leaves the full paths above as the defence.
void LimitDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFunction = ::BOOL WINAPI(::DWORD);
  constexpr ::DWORD kLoadLibrarySearchSystem32 = 0x00000800;
  // Every process has kernel32 loaded already: this finds, never loads.
  auto* set_default_dll_directories =
      FindFunction<SetDefaultDllDirectoriesFunction>(
          ::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (set_default_dll_directories != nullptr) {
    set_default_dll_directories(kLoadLibrarySearchSystem32);
  }
}

class Win32Platform final : public Platform {
 public:
  DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                           DWORD size) override {
    return ::GetModuleFileNameW(reinterpret_cast<::HMODULE>(ToWin(module)),
                                ToWin(filename), size);
  }

  BOOL PathRemoveFileSpecW(char16_t* path) override {
    const SystemLibrary shlwapi(L"shlwapi.dll");
    auto* function =
        shlwapi.Find<PathRemoveFileSpecWFunction>("PathRemoveFileSpecW");
    if (function == nullptr) return 0;
    return function(ToWin(path));
  }

  BOOL PathAppendW(char16_t* path, const char16_t* more) override {
    const SystemLibrary shlwapi(L"shlwapi.dll");
    auto* function = shlwapi.Find<PathAppendWFunction>("PathAppendW");
    if (function == nullptr) {
      // Left as it was, the path would still name the executable itself:
      // emptied, it names no file at all.
      path[0] = u'\0';
      return 0;
    }
    return function(ToWin(path), ToWin(more));
  }

  Handle CreateFileW(const char16_t* file_name, DWORD desired_access,
                     DWORD share_mode, void* security_attributes,
                     DWORD creation_disposition, DWORD flags_and_attributes,
                     Handle template_file) override {
    return FromWin(::CreateFileW(
        ToWin(file_name), desired_access, share_mode,
        static_cast<::LPSECURITY_ATTRIBUTES>(security_attributes),
        creation_disposition, flags_and_attributes, ToWin(template_file)));
  }

  DWORD GetFileSize(Handle file) override {
    // Asking for the high part too is what lets a file of 4 GiB or more be
    // told apart: without it the system hands back the low 32 bits alone,
    // which can make a huge file look small enough to read.
    ::DWORD high = 0;
    const ::DWORD low = ::GetFileSize(ToWin(file), &high);
    // On failure `low` is INVALID_FILE_SIZE already; a true size with that
    // low part is above every limit anyway, so the last error need not be
    // consulted.
    if (high != 0) return kInvalidFileSize;
    return low;
  }

  BOOL ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                DWORD* bytes_read, void* overlapped) override {
    return ::ReadFile(ToWin(file), buffer, bytes_to_read, ToWin(bytes_read),
                      static_cast<::LPOVERLAPPED>(overlapped));
  }

  BOOL CloseHandle(Handle object) override {
    return ::CloseHandle(ToWin(object));
  }

  int MultiByteToWideChar(UINT code_page, DWORD flags, const char* multi_byte,
                          int multi_byte_len, char16_t* wide,
                          int wide_len) override {
    return ::MultiByteToWideChar(code_page, flags, multi_byte, multi_byte_len,
                                 ToWin(wide), wide_len);
  }

  const char16_t* GetCommandLineW() override {
    return FromWin(::GetCommandLineW());
  }

  const char16_t* PathGetArgsW(const char16_t* command_line) override {
    const SystemLibrary shlwapi(L"shlwapi.dll");
    auto* function = shlwapi.Find<PathGetArgsWFunction>("PathGetArgsW");
    if (function == nullptr) return nullptr;
    // The result points into `command_line`, not into the DLL, so it
    // outlives the DLL's unloading.
    return FromWin(function(ToWin(command_line)));
  }

  Handle CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) override {
    return FromWin(::CreateToolhelp32Snapshot(flags, process_id));
  }

  BOOL Process32FirstW(Handle snapshot, ProcessEntry32W* entry) override {
    return ::Process32FirstW(ToWin(snapshot),
                             reinterpret_cast<::PROCESSENTRY32W*>(entry));
  }

  BOOL Process32NextW(Handle snapshot, ProcessEntry32W* entry) override {
    return ::Process32NextW(ToWin(snapshot),
                            reinterpret_cast<::PROCESSENTRY32W*>(entry));
  }

  Handle OpenProcess(DWORD desired_access, BOOL inherit_handle,
                     DWORD process_id) override {
    return FromWin(::OpenProcess(desired_access, inherit_handle, process_id));
  }

  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override {
    return ::QueryFullProcessImageNameW(ToWin(process), flags, ToWin(exe_name),
                                        ToWin(size));
  }

  BOOL SetSuspendState(BOOL hibernate, BOOL force,
                       BOOL wakeup_events_disabled) override {
    // Resolved at the moment of the request, the one moment Velmora needs
    // powrprof at all; a system without it has the request fail.
    const SystemLibrary powrprof(L"powrprof.dll");
    auto* function = powrprof.Find<SetSuspendStateFunction>("SetSuspendState");
    if (function == nullptr) return 0;
    // The system takes one-byte flags; normalising keeps a nonzero int from
    // turning into a zero byte.
    return function(static_cast<::BOOLEAN>(hibernate != 0),
                    static_cast<::BOOLEAN>(force != 0),
                    static_cast<::BOOLEAN>(wakeup_events_disabled != 0))
               ? 1
               : 0;
  }
};

}  // namespace

std::unique_ptr<Platform> NewWin32Platform() {
  LimitDllSearchToSystemFolder();
  return std::make_unique<Win32Platform>();
}

}  // namespace velmora
