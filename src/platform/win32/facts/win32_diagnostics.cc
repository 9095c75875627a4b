#include "platform/win32/facts/win32_diagnostics.h"

// clang-format off
#include <windows.h>
#include <powrprof.h>
#include <tlhelp32.h>
// clang-format on

#include <memory>
#include <string>

#include "platform/win32/facts/event_log_reader.h"
#include "platform/win32/facts/win32_power_states.h"
#include "platform/win32/facts/win32_task_facts.h"
#include "platform/win32/system_library.h"

namespace velmora {
namespace {

using win32::SystemLibrary;

const char16_t* FromWin(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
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
  using LookupFn = ::BOOL WINAPI(::LPCWSTR, PSID, ::LPWSTR, ::LPDWORD, ::LPWSTR,
                                 ::LPDWORD, PSID_NAME_USE);
  SystemLibrary advapi_;
  OpenFn* open_ = nullptr;
  InfoFn* info_ = nullptr;
  LookupFn* lookup_ = nullptr;
};

// What only velmora-check asks: who runs a process,
// whether this program is elevated, and which power states Windows has.
// Kept apart from the provider so that Velmora.exe carries none of it.
class Win32SystemFacts final : public SystemFacts {
 public:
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

  SystemRecords ReadSystemRecords(const RecordQuery& query) override {
    return win32::ReadEventLogs(query);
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

  bool GetScheduledTasks(const char16_t* program_name,
                         const char16_t* task_name,
                         TaskScheduleStatus* status) override {
    if (status == nullptr || program_name == nullptr || task_name == nullptr) {
      return false;
    }
    win32::ReadScheduledTasks(program_name, task_name, status);
    return true;
  }

  bool GetPowerStates(PowerStates* states) override {
    if (states == nullptr) return false;
    win32::ReadPowerStates(states);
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

std::unique_ptr<SystemFacts> NewWin32SystemFacts() {
  return std::make_unique<Win32SystemFacts>();
}

}  // namespace velmora
