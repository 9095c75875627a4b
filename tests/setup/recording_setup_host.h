// A SetupHost over maps: the Task Scheduler's root folder, the values kept
// in the registry and files' security, each settable by a test, and a
// record of every change asked and every line logged. A failure can be
// planted for any one request.
#ifndef VELMORA_TESTS_SETUP_RECORDING_SETUP_HOST_H_
#define VELMORA_TESTS_SETUP_RECORDING_SETUP_HOST_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/setup_host.h"
#include "platform/text_codec.h"

namespace velmora::setup {

class RecordingSetupHost : public SetupHost {
 public:
  // The registered tasks, by name, and whether each runs as SYSTEM.
  std::map<std::u16string, RegisteredTask> tasks;
  std::map<std::u16string, std::u16string> values;
  std::map<std::u16string, access::ObjectSecurity> security;
  std::string running_account = "S-1-5-18";
  // Requests that fail, by name: "ReadTask", "RegisterTask", "DeleteTask",
  // "WriteValue", "ReadSecurity".
  std::set<std::string> failing;

  std::vector<std::string> log;
  std::vector<std::string> errors;
  // "register Velmora", "delete Velmora", "write Hibernate=1", ...
  std::vector<std::string> changes;

  void Log(const std::string& line) override { log.push_back(line); }
  void ReportError(const std::string& text) override { errors.push_back(text); }

  HostResult ReadTask(std::u16string_view name, RegisteredTask* task) override {
    if (failing.count("ReadTask")) return HostResult::Failed("read refused");
    const auto it = tasks.find(std::u16string(name));
    if (it == tasks.end()) return HostResult::Missing();
    *task = it->second;
    return HostResult::Ok();
  }
  HostResult RegisterTask(std::u16string_view name, const std::u16string& xml,
                          bool system_account) override {
    if (failing.count("RegisterTask")) {
      return HostResult::Failed("The task XML is malformed (0x8004131A)");
    }
    changes.push_back("register " + EncodeUtf8(name) +
                      (system_account ? " as SYSTEM" : ""));
    RegisteredTask& task = tasks[std::u16string(name)];
    task.xml = xml;
    task.system_account = system_account;
    task.actions.clear();
    return HostResult::Ok();
  }
  HostResult DeleteTask(std::u16string_view name) override {
    if (failing.count("DeleteTask")) return HostResult::Failed("Access denied");
    if (tasks.erase(std::u16string(name)) == 0) return HostResult::Missing();
    changes.push_back("delete " + EncodeUtf8(name));
    return HostResult::Ok();
  }
  HostResult ReadValue(std::u16string_view name,
                       std::u16string* value) override {
    const auto it = values.find(std::u16string(name));
    if (it == values.end()) return HostResult::Missing();
    *value = it->second;
    return HostResult::Ok();
  }
  HostResult WriteValue(std::u16string_view name,
                        const std::u16string& value) override {
    if (failing.count("WriteValue")) return HostResult::Failed("no registry");
    values[std::u16string(name)] = value;
    changes.push_back("write " + EncodeUtf8(name));
    return HostResult::Ok();
  }
  HostResult DeleteValue(std::u16string_view name) override {
    if (values.erase(std::u16string(name)) == 0) return HostResult::Missing();
    changes.push_back("forget " + EncodeUtf8(name));
    return HostResult::Ok();
  }
  HostResult ReadSecurity(std::u16string_view path,
                          access::ObjectSecurity* found) override {
    if (failing.count("ReadSecurity")) {
      return HostResult::Failed("Access is denied (0x00000005)");
    }
    const auto it = security.find(std::u16string(path));
    if (it == security.end()) return HostResult::Missing();
    *found = it->second;
    return HostResult::Ok();
  }
  std::string RunningAccount() override { return running_account; }

  // The log as one text, for looking for a line.
  std::string LogText() const {
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    return text;
  }
};

}  // namespace velmora::setup

#endif  // VELMORA_TESTS_SETUP_RECORDING_SETUP_HOST_H_
