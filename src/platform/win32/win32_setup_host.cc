#include "platform/win32/win32_setup_host.h"

#include <windows.h>
// clang-format off
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>
#include <ole2.h>
#include <sddl.h>
#include <taskschd.h>
// clang-format on

#include <cstdio>
#include <vector>

#include "platform/text_codec.h"

namespace velmora::win32 {
namespace {

// The Task Scheduler's class; written here so that no GUID library is
// linked for it.
constexpr ::CLSID kTaskSchedulerClass = {
    0x0f87369f,
    0xa4e5,
    0x4cfc,
    {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
constexpr wchar_t kValuesKey[] = L"SOFTWARE\\Velmora";
// The package is 32-bit and keeps its values in the 32-bit view; a 64-bit
// build of this DLL (the tests' under 64-bit Wine) must find them there too.
constexpr ::REGSAM kView = KEY_WOW64_32KEY;

const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
std::u16string FromWide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text))
              : std::u16string();
}
std::u16string Owned(std::u16string_view text) { return std::u16string(text); }

std::string Hex(unsigned long code) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lX", code);
  return text;
}

// Windows' own words for `code`: the system's messages, then the Task
// Scheduler's own (its SCHED_E_ codes live in taskschd.dll).
std::string MessageOf(unsigned long code) {
  wchar_t* text = nullptr;
  const ::DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  ::DWORD length =
      ::FormatMessageW(flags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
                       reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) {
    wchar_t path[MAX_PATH];
    const ::UINT size = ::GetSystemDirectoryW(path, MAX_PATH);
    if (size > 0 && size + 14 < MAX_PATH) {
      ::lstrcatW(path, L"\\taskschd.dll");
      ::HMODULE module =
          ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (module != nullptr) {
        length =
            ::FormatMessageW(flags | FORMAT_MESSAGE_FROM_HMODULE, module, code,
                             0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        ::FreeLibrary(module);
      }
    }
  }
  std::u16string words = length > 0 ? FromWide(text) : u"";
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == u'\n' || words.back() == u'\r' ||
                            words.back() == u' ' || words.back() == u'.')) {
    words.pop_back();
  }
  const std::string hex = Hex(code);
  return words.empty() ? "error " + hex : EncodeUtf8(words) + " (" + hex + ")";
}

// The message, and what the interface that failed added through
// IErrorInfo (for a definition it refuses, the Task Scheduler names the
// line, column and element).
std::string ComFailure(::HRESULT hr) {
  std::string reason = MessageOf(static_cast<unsigned long>(hr));
  ::IErrorInfo* info = nullptr;
  if (::GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    ::BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) &&
        description != nullptr && description[0] != 0) {
      reason += ": " + EncodeUtf8(FromWide(description));
    }
    if (description != nullptr) ::SysFreeString(description);
    info->Release();
  }
  return reason;
}

bool IsNotFound(::HRESULT hr) {
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(std::u16string_view text)
      : b_(::SysAllocStringLen(reinterpret_cast<const wchar_t*>(text.data()),
                               static_cast<::UINT>(text.size()))) {}
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() {
    if (b_ != nullptr) ::SysFreeString(b_);
  }
  ::BSTR get() const { return b_; }
  ::BSTR* out() { return &b_; }
  std::u16string value() const { return FromWide(b_); }

 private:
  ::BSTR b_ = nullptr;
};

// The root folder of the Task Scheduler Library, or why not.
::HRESULT RootFolder(Com<::ITaskFolder>& root, std::string* reason) {
  Com<::ITaskService> service;
  ::HRESULT hr = ::CoCreateInstance(
      kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER,
      __uuidof(::ITaskService), reinterpret_cast<void**>(service.out()));
  if (SUCCEEDED(hr)) {
    const ::VARIANT none{};
    hr = service->Connect(none, none, none, none);
  }
  if (SUCCEEDED(hr)) {
    const Bstr slash(u"\\");
    hr = service->GetFolder(slash.get(), root.out());
  }
  if (FAILED(hr))
    *reason = "the Task Scheduler did not answer: " + ComFailure(hr);
  return hr;
}

std::string SidText(::PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) return "";
  const std::string result = EncodeUtf8(FromWide(text));
  ::LocalFree(text);
  return result;
}

void ReadActions(::ITaskDefinition* definition, RegisteredTask* task) {
  Com<::IActionCollection> actions;
  ::LONG count = 0;
  if (FAILED(definition->get_Actions(actions.out())) || !actions.get() ||
      FAILED(actions->get_Count(&count))) {
    return;
  }
  for (::LONG i = 1; i <= count; ++i) {
    Com<::IAction> action;
    Com<::IExecAction> exec;
    if (FAILED(actions->get_Item(i, action.out())) || !action.get() ||
        FAILED(action->QueryInterface(__uuidof(::IExecAction),
                                      reinterpret_cast<void**>(exec.out()))) ||
        !exec.get()) {
      continue;
    }
    Bstr command, arguments;
    exec->get_Path(command.out());
    exec->get_Arguments(arguments.out());
    task->actions.push_back({command.value(), arguments.value()});
  }
}

bool RunsAsSystem(::ITaskDefinition* definition) {
  Com<::IPrincipal> principal;
  Bstr user;
  if (FAILED(definition->get_Principal(principal.out())) || !principal.get() ||
      FAILED(principal->get_UserId(user.out()))) {
    return false;
  }
  std::u16string id = user.value();
  for (char16_t& c : id) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return id == u"S-1-5-18" || id == u"SYSTEM" ||
         (id.size() > 7 && id.compare(id.size() - 7, 7, u"\\SYSTEM") == 0);
}

}  // namespace

Win32SetupHost::Win32SetupHost(unsigned long session) : session_(session) {
  // A thread already in another apartment (RPC_E_CHANGED_MODE) serves as it
  // is.
  const ::HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uninitialize_com_ = SUCCEEDED(hr);
}

Win32SetupHost::~Win32SetupHost() {
  if (uninitialize_com_) ::CoUninitialize();
}

void Win32SetupHost::Log(const std::string& line) {
  // The text goes in as a field of its own: a record's template would read
  // "[" in a folder's name as the start of a property.
  const ::MSIHANDLE record = ::MsiCreateRecord(1);
  if (record == 0) return;
  ::MsiRecordSetStringW(record, 0, L"[1]");
  ::MsiRecordSetStringW(record, 1, Wide(DecodeUtf8(line).c_str()));
  ::MsiProcessMessage(session_, INSTALLMESSAGE_INFO, record);
  ::MsiCloseHandle(record);
}

void Win32SetupHost::ReportError(const std::string& text) {
  const ::MSIHANDLE record = ::MsiCreateRecord(1);
  if (record == 0) return;
  ::MsiRecordSetStringW(record, 0, L"[1]");
  ::MsiRecordSetStringW(record, 1, Wide(DecodeUtf8(text).c_str()));
  ::MsiProcessMessage(session_,
                      static_cast<::INSTALLMESSAGE>(INSTALLMESSAGE_ERROR |
                                                    MB_OK | MB_ICONERROR),
                      record);
  ::MsiCloseHandle(record);
}

HostResult Win32SetupHost::ReadTask(std::u16string_view name,
                                    RegisteredTask* task) {
  Com<::ITaskFolder> root;
  std::string reason;
  if (FAILED(RootFolder(root, &reason))) return HostResult::Failed(reason);
  const Bstr path(name);
  Com<::IRegisteredTask> registered;
  const ::HRESULT hr = root->GetTask(path.get(), registered.out());
  if (IsNotFound(hr)) return HostResult::Missing();
  if (FAILED(hr) || !registered.get()) {
    return HostResult::Failed(ComFailure(hr));
  }
  Bstr xml;
  if (SUCCEEDED(registered->get_Xml(xml.out()))) task->xml = xml.value();
  Com<::ITaskDefinition> definition;
  if (SUCCEEDED(registered->get_Definition(definition.out())) &&
      definition.get()) {
    task->system_account = RunsAsSystem(definition.get());
    ReadActions(definition.get(), task);
  }
  return HostResult::Ok();
}

HostResult Win32SetupHost::RegisterTask(std::u16string_view name,
                                        const std::u16string& xml,
                                        bool system_account) {
  Com<::ITaskService> service;
  ::HRESULT hr = ::CoCreateInstance(
      kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER,
      __uuidof(::ITaskService), reinterpret_cast<void**>(service.out()));
  const ::VARIANT none{};
  if (SUCCEEDED(hr)) hr = service->Connect(none, none, none, none);
  Com<::ITaskFolder> root;
  if (SUCCEEDED(hr)) {
    const Bstr slash(u"\\");
    hr = service->GetFolder(slash.get(), root.out());
  }
  if (FAILED(hr)) {
    return HostResult::Failed("the Task Scheduler did not answer: " +
                              ComFailure(hr));
  }
  // The definition from its XML, so that the Task Scheduler's reader checks
  // it against its schema, and says where it refuses it.
  Com<::ITaskDefinition> definition;
  hr = service->NewTask(0, definition.out());
  if (SUCCEEDED(hr)) {
    const Bstr text(xml);
    hr = definition->put_XmlText(text.get());
    if (FAILED(hr)) {
      return HostResult::Failed("it did not accept the definition: " +
                                ComFailure(hr));
    }
  }
  if (FAILED(hr)) return HostResult::Failed(ComFailure(hr));
  const Bstr path(name);
  // The account as schtasks /RU and Microsoft's samples name it: "SYSTEM"
  // is the same in every language, and the definition's principal holds
  // its SID. A service account takes no password.
  ::VARIANT user{};
  Bstr system(u"SYSTEM");
  if (system_account) {
    user.vt = VT_BSTR;
    user.bstrVal = system.get();
  }
  Com<::IRegisteredTask> registered;
  hr = root->RegisterTaskDefinition(
      path.get(), definition.get(), TASK_CREATE_OR_UPDATE, user, none,
      system_account ? TASK_LOGON_SERVICE_ACCOUNT
                     : TASK_LOGON_INTERACTIVE_TOKEN,
      none, registered.out());
  return FAILED(hr) ? HostResult::Failed(ComFailure(hr)) : HostResult::Ok();
}

HostResult Win32SetupHost::DeleteTask(std::u16string_view name) {
  Com<::ITaskFolder> root;
  std::string reason;
  if (FAILED(RootFolder(root, &reason))) return HostResult::Failed(reason);
  const Bstr path(name);
  const ::HRESULT hr = root->DeleteTask(path.get(), 0);
  if (IsNotFound(hr)) return HostResult::Missing();
  return FAILED(hr) ? HostResult::Failed(ComFailure(hr)) : HostResult::Ok();
}

HostResult Win32SetupHost::ReadValue(std::u16string_view name,
                                     std::u16string* value) {
  ::HKEY key = nullptr;
  ::LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kValuesKey, 0,
                              KEY_QUERY_VALUE | kView, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return HostResult::Missing();
  if (rc != ERROR_SUCCESS) return HostResult::Failed(MessageOf(rc));
  const std::u16string value_name = Owned(name);
  std::vector<wchar_t> data(256);
  for (;;) {
    ::DWORD type = 0;
    ::DWORD size = static_cast<::DWORD>(data.size() * sizeof(wchar_t));
    rc = ::RegQueryValueExW(key, Wide(value_name.c_str()), nullptr, &type,
                            reinterpret_cast<::BYTE*>(data.data()), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size / sizeof(wchar_t) + 1);
      continue;
    }
    if (rc == ERROR_SUCCESS && type == REG_SZ) {
      std::size_t units = size / sizeof(wchar_t);
      while (units > 0 && data[units - 1] == 0) --units;
      value->assign(reinterpret_cast<const char16_t*>(data.data()), units);
    }
    break;
  }
  ::RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) return HostResult::Missing();
  return rc == ERROR_SUCCESS ? HostResult::Ok()
                             : HostResult::Failed(MessageOf(rc));
}

HostResult Win32SetupHost::WriteValue(std::u16string_view name,
                                      const std::u16string& value) {
  ::HKEY key = nullptr;
  ::LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kValuesKey, 0, nullptr, 0,
                                KEY_SET_VALUE | kView, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return HostResult::Failed(MessageOf(rc));
  const std::u16string value_name = Owned(name);
  rc = ::RegSetValueExW(
      key, Wide(value_name.c_str()), 0, REG_SZ,
      reinterpret_cast<const ::BYTE*>(value.c_str()),
      static_cast<::DWORD>((value.size() + 1) * sizeof(char16_t)));
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS ? HostResult::Ok()
                             : HostResult::Failed(MessageOf(rc));
}

HostResult Win32SetupHost::DeleteValue(std::u16string_view name) {
  ::HKEY key = nullptr;
  ::LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kValuesKey, 0,
                              KEY_SET_VALUE | KEY_QUERY_VALUE | kView, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return HostResult::Missing();
  if (rc != ERROR_SUCCESS) return HostResult::Failed(MessageOf(rc));
  const std::u16string value_name = Owned(name);
  rc = ::RegDeleteValueW(key, Wide(value_name.c_str()));
  ::DWORD subkeys = 1, values = 1;
  const bool empty =
      ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                         nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) == ERROR_SUCCESS &&
      subkeys == 0 && values == 0;
  ::RegCloseKey(key);
  // Nothing of Velmora's left: the key goes too, as the MSI's values would
  // have taken it.
  if (empty) ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kValuesKey, kView, 0);
  if (rc == ERROR_FILE_NOT_FOUND) return HostResult::Missing();
  return rc == ERROR_SUCCESS ? HostResult::Ok()
                             : HostResult::Failed(MessageOf(rc));
}

HostResult Win32SetupHost::ReadSecurity(std::u16string_view path,
                                        access::ObjectSecurity* security) {
  const std::u16string name = Owned(path);
  ::PSID owner = nullptr;
  ::PACL dacl = nullptr;
  ::PSECURITY_DESCRIPTOR descriptor = nullptr;
  const ::DWORD rc = ::GetNamedSecurityInfoW(
      Wide(name.c_str()), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
      &dacl, nullptr, &descriptor);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
    return HostResult::Missing();
  }
  if (rc != ERROR_SUCCESS) return HostResult::Failed(MessageOf(rc));
  security->owner = SidText(owner);
  security->has_dacl = dacl != nullptr;
  security->entries.clear();
  for (::DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ::ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
        header->AceType != ACCESS_DENIED_ACE_TYPE) {
      continue;  // object and callback entries: not on files
    }
    // Both kinds share one layout: header, mask, then the SID.
    const auto* allowed = static_cast<const ::ACCESS_ALLOWED_ACE*>(ace);
    access::Entry entry;
    entry.sid = SidText(const_cast<::DWORD*>(&allowed->SidStart));
    entry.mask = allowed->Mask;
    entry.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    entry.inherit_only = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    security->entries.push_back(entry);
  }
  ::LocalFree(descriptor);
  return HostResult::Ok();
}

std::string Win32SetupHost::RunningAccount() {
  ::HANDLE token = nullptr;
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return "";
  }
  ::DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::string sid;
  if (size > 0 &&
      ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    sid = SidText(reinterpret_cast<::TOKEN_USER*>(buffer.data())->User.Sid);
  }
  ::CloseHandle(token);
  return sid;
}

std::u16string Win32SetupHost::Property(const char16_t* name) {
  ::DWORD size = 0;
  wchar_t empty[1] = {0};
  if (::MsiGetPropertyW(session_, Wide(name), empty, &size) !=
      ERROR_MORE_DATA) {
    return u"";
  }
  std::vector<wchar_t> value(size + 1);
  size = static_cast<::DWORD>(value.size());
  if (::MsiGetPropertyW(session_, Wide(name), value.data(), &size) !=
      ERROR_SUCCESS) {
    return u"";
  }
  return std::u16string(reinterpret_cast<const char16_t*>(value.data()), size);
}

bool Win32SetupHost::SetProperty(const char16_t* name,
                                 const std::u16string& value) {
  return ::MsiSetPropertyW(session_, Wide(name), Wide(value.c_str())) ==
         ERROR_SUCCESS;
}

}  // namespace velmora::win32
