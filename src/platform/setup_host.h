// What the installer's custom action needs from the machine it installs
// on: the installation's log, the Task Scheduler's root folder, a few
// values kept between installations, and the security of files and
// folders. The Win32 provider implements it over Windows Installer, the
// Task Scheduler's COM interface, the registry and the files' security
// descriptors; the tests record what it is asked.
#ifndef VELMORA_PLATFORM_SETUP_HOST_H_
#define VELMORA_PLATFORM_SETUP_HOST_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/task_definition.h"
#include "platform/write_access.h"

namespace velmora {

// How a request to the host ended.
struct HostResult {
  enum class Code { kOk, kMissing, kFailed };
  Code code = Code::kOk;
  // kFailed: why, in the system's own words, with its code.
  std::string reason;

  static HostResult Ok() { return {}; }
  static HostResult Missing() { return {Code::kMissing, ""}; }
  static HostResult Failed(std::string why) {
    return {Code::kFailed, std::move(why)};
  }
  bool ok() const { return code == Code::kOk; }
  bool missing() const { return code == Code::kMissing; }
  bool failed() const { return code == Code::kFailed; }
};

// A registered task, as far as the Task Scheduler tells it.
struct RegisteredTask {
  std::u16string xml;           // its definition, as the Task Scheduler has it
  bool system_account = false;  // runs as LocalSystem
  std::vector<task::ExecAction> actions;  // empty when not told
};

class SetupHost {
 public:
  SetupHost() = default;
  SetupHost(const SetupHost&) = delete;
  SetupHost& operator=(const SetupHost&) = delete;
  virtual ~SetupHost() = default;

  // Writes one line into the installation's log (msiexec /l*v).
  virtual void Log(const std::string& line) = 0;
  // Tells the person installing why the installation fails: a message box
  // with the full interface, the log without it.
  virtual void ReportError(const std::string& text) = 0;

  // The task `name` of the Task Scheduler's root folder into `task`;
  // kMissing when there is none.
  virtual HostResult ReadTask(std::u16string_view name,
                              RegisteredTask* task) = 0;
  // Registers `xml` as the task `name`, replacing one of that name; as
  // LocalSystem when `system_account`, else as the principal it names.
  virtual HostResult RegisterTask(std::u16string_view name,
                                  const std::u16string& xml,
                                  bool system_account) = 0;
  // Deletes the task `name`; kMissing when there is none.
  virtual HostResult DeleteTask(std::u16string_view name) = 0;

  // Named values kept for Velmora on this machine, where only
  // administrators can change them (HKLM\SOFTWARE\Velmora). ReadValue gives
  // kMissing for a value never written; DeleteValue removes the key too
  // once nothing is left in it.
  virtual HostResult ReadValue(std::u16string_view name,
                               std::u16string* value) = 0;
  virtual HostResult WriteValue(std::u16string_view name,
                                const std::u16string& value) = 0;
  virtual HostResult DeleteValue(std::u16string_view name) = 0;

  // The owner and access list of the file or folder at `path`; kMissing
  // when there is nothing there.
  virtual HostResult ReadSecurity(std::u16string_view path,
                                  access::ObjectSecurity* security) = 0;
  // The account the custom action runs as (a SID); empty when unknown.
  virtual std::string RunningAccount() = 0;
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_SETUP_HOST_H_
