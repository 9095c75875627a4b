// SetupHost for the installer's custom action DLL: Windows Installer's log
// and properties of one session, the Task Scheduler through its COM
// interface, HKLM\SOFTWARE\Velmora (its 32-bit view, where the 32-bit
// package keeps its values), and files' security descriptors.
#ifndef VELMORA_PLATFORM_WIN32_WIN32_SETUP_HOST_H_
#define VELMORA_PLATFORM_WIN32_WIN32_SETUP_HOST_H_

#include <string>

#include "platform/setup_host.h"

namespace velmora::win32 {

class Win32SetupHost : public SetupHost {
 public:
  // `session` is the MSIHANDLE Windows Installer passes the custom action.
  // Initialises COM for this thread, unless it already is.
  explicit Win32SetupHost(unsigned long session);
  ~Win32SetupHost() override;

  void Log(const std::string& line) override;
  void ReportError(const std::string& text) override;
  HostResult ReadTask(std::u16string_view name, RegisteredTask* task) override;
  HostResult RegisterTask(std::u16string_view name, const std::u16string& xml,
                          bool system_account) override;
  HostResult DeleteTask(std::u16string_view name) override;
  HostResult ReadValue(std::u16string_view name,
                       std::u16string* value) override;
  HostResult WriteValue(std::u16string_view name,
                        const std::u16string& value) override;
  HostResult DeleteValue(std::u16string_view name) override;
  HostResult ReadSecurity(std::u16string_view path,
                          access::ObjectSecurity* security) override;
  std::string RunningAccount() override;

  // The session's property `name` (CustomActionData in a deferred action);
  // empty when unset or unreadable.
  std::u16string Property(const char16_t* name);
  // Sets the session's property `name`; false when Windows Installer
  // refused.
  bool SetProperty(const char16_t* name, const std::u16string& value);

 private:
  unsigned long session_;
  bool uninitialize_com_ = false;
};

}  // namespace velmora::win32

#endif  // VELMORA_PLATFORM_WIN32_WIN32_SETUP_HOST_H_
