#include "platform/win32/win32_platform.h"

// clang-format off
#include <windows.h>
#include <powrprof.h>
#include <shlwapi.h>
#include <tlhelp32.h>
// clang-format on

#include <cstddef>
#include <cwchar>
#include <string>
#include <type_traits>

namespace velmora {
namespace {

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

// The function `name` exported by `module`, as a `Function*`; null when the
// module or the function is missing.
template <typename Function>
Function* FindFunction(::HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through void(*)(), the one function type every other converts from
  // without a warning.
  return reinterpret_cast<Function*>(
      reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// A system DLL that Microsoft does not document as a known DLL on every
// Windows version, taken from the system folder by its full path: a bare name
// would have the loader look in the program's own folder first, where anyone
// who can write there could plant a DLL of the same name. Loading with the
// altered search path makes the DLL's own dependencies come from the system
// folder too. Each use loads and frees the DLL again, so the provider holds
// no module.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const UINT folder = ::GetSystemDirectoryW(path, MAX_PATH);
    const std::size_t name_length = std::wcslen(name);
    // 0 is failure; a result this large means the folder did not fit.
    if (folder == 0 || folder + 1 + name_length >= MAX_PATH) return;
    path[folder] = L'\\';
    std::wmemcpy(path + folder + 1, name, name_length + 1);
    module_ = ::LoadLibraryExW(path, /*hFile=*/nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  ~SystemLibrary() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }

  // The exported function `name`, or null when the DLL or the function is
  // missing. Valid while this object lives.
  template <typename Function>
  Function* Find(const char* name) const {
    return FindFunction<Function>(module_, name);
  }

 private:
  ::HMODULE module_ = nullptr;
};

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

// advapi32's token functions, resolved when asked.
class TokenFunctions {
 public:
  TokenFunctions() : advapi_(L"advapi32.dll") {
    open_ = advapi_.Find<OpenFn>("OpenProcessToken");
    info_ = advapi_.Find<InfoFn>("GetTokenInformation");
    lookup_ = advapi_.Find<LookupFn>("LookupAccountSidW");
  }
  bool Open(::HANDLE process, ::HANDLE* token) const {
    return open_ != nullptr && open_(process, TOKEN_QUERY, token);
  }
  bool Info(::HANDLE token, TOKEN_INFORMATION_CLASS which, void* buffer,
            ::DWORD size) const {
    ::DWORD needed = 0;
    return info_ != nullptr && info_(token, which, buffer, size, &needed);
  }
  bool Lookup(PSID sid, wchar_t* name, ::DWORD* name_size, wchar_t* domain,
              ::DWORD* domain_size) const {
    SID_NAME_USE use;
    return lookup_ != nullptr &&
           lookup_(nullptr, sid, name, name_size, domain, domain_size, &use);
  }

 private:
  using OpenFn = ::BOOL WINAPI(::HANDLE, ::DWORD, ::PHANDLE);
  using InfoFn = ::BOOL WINAPI(::HANDLE, TOKEN_INFORMATION_CLASS, ::LPVOID,
                              ::DWORD, ::PDWORD);
  using LookupFn = ::BOOL WINAPI(::LPCWSTR, PSID, ::LPWSTR, ::LPDWORD,
                                ::LPWSTR, ::LPDWORD, PSID_NAME_USE);
  SystemLibrary advapi_;
  OpenFn* open_ = nullptr;
  InfoFn* info_ = nullptr;
  LookupFn* lookup_ = nullptr;
};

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

  // For velmora-check only.
  DWORD GetLastError() override { return ::GetLastError(); }

  DWORD GetFileAttributesW(const char16_t* file_name) override {
    return ::GetFileAttributesW(ToWin(file_name));
  }

  bool DescribeProcess(DWORD process_id, ProcessDetails* details) override {
    if (details == nullptr) return false;
    *details = ProcessDetails{};
    details->name = SnapshotName(process_id);
    ::HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) {
      const ::DWORD error = ::GetLastError();
      // The limited right is refused only for protected and other users'
      // elevated processes: an elevated user would open them.
      details->access = error == ERROR_ACCESS_DENIED ? ImageAccess::kHidden
                        : error == ERROR_INVALID_PARAMETER
                            ? ImageAccess::kEnded
                            : ImageAccess::kUnknown;
      return true;
    }
    wchar_t image[MAX_PATH];
    ::DWORD size = MAX_PATH;
    details->access = ::QueryFullProcessImageNameW(process, 0, image, &size)
                          ? ImageAccess::kReadable
                          : ImageAccess::kUnknown;
    details->owner = OwnerName(process);
    ::CloseHandle(process);
    return true;
  }

  Privilege GetPrivilege() override {
    const TokenFunctions tokens;
    ::HANDLE token = nullptr;
    if (!tokens.Open(::GetCurrentProcess(), &token)) return Privilege::kUnknown;
    TOKEN_ELEVATION elevation{};
    const bool known =
        tokens.Info(token, TokenElevation, &elevation, sizeof elevation);
    ::CloseHandle(token);
    if (!known) return Privilege::kUnknown;
    return elevation.TokenIsElevated ? Privilege::kFull : Privilege::kLimited;
  }

  bool GetPowerStatus(PowerStatus* status) override {
    if (status == nullptr) return false;
    *status = PowerStatus{};
    // Only the elevated "powercfg /requests" lists what keeps Windows awake.
    status->locks_listed = false;
    // Loaded by its full path when asked: see SystemLibrary.
    const SystemLibrary powrprof(L"powrprof.dll");
    if (!powrprof.loaded()) {
      status->problem = "powrprof.dll could not be loaded";
      return true;
    }
    using GetPwrCapabilitiesFn = ::BOOLEAN WINAPI(PSYSTEM_POWER_CAPABILITIES);
    const auto get_capabilities =
        powrprof.Find<GetPwrCapabilitiesFn>("GetPwrCapabilities");
    SYSTEM_POWER_CAPABILITIES capabilities{};
    if (get_capabilities == nullptr || !get_capabilities(&capabilities)) {
      status->problem = "Windows did not say which power states it has";
    } else {
      status->reached = true;
      const bool sleep = capabilities.SystemS1 || capabilities.SystemS2 ||
                         capabilities.SystemS3;
      status->can_sleep =
          sleep ? PowerAnswer::kYes : PowerAnswer::kNotAvailable;
      status->can_hibernate =
          capabilities.SystemS4 && capabilities.HiberFilePresent
              ? PowerAnswer::kYes
              : PowerAnswer::kNotAvailable;
    }
    return true;
  }

 private:
  // The short name the process list gives `process_id`; empty when it is
  // not listed.
  static std::u16string SnapshotName(DWORD process_id) {
    ::HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::u16string name;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID == process_id) {
        name = FromWin(entry.szExeFile);
        break;
      }
    }
    ::CloseHandle(snapshot);
    return name;
  }

  // DOMAIN\user of the account `process` runs as; empty when not told.
  static std::u16string OwnerName(::HANDLE process) {
    const TokenFunctions tokens;
    ::HANDLE token = nullptr;
    if (!tokens.Open(process, &token)) return {};
    std::u16string owner;
    alignas(TOKEN_USER) unsigned char buffer[256];
    if (tokens.Info(token, TokenUser, buffer, sizeof buffer)) {
      const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
      wchar_t name[256], domain[256];
      ::DWORD name_size = 256, domain_size = 256;
      if (tokens.Lookup(user->User.Sid, name, &name_size, domain,
                        &domain_size)) {
        owner = FromWin(domain);
        if (!owner.empty()) owner += u'\\';
        owner += FromWin(name);
      }
    }
    ::CloseHandle(token);
    return owner;
  }
};

}  // namespace

std::unique_ptr<Platform> NewWin32Platform() {
  LimitDllSearchToSystemFolder();
  return std::make_unique<Win32Platform>();
}

}  // namespace velmora
