// The platform velmora-check hands to Velmora's own functions: the real
// provider, except that the command line is Velmora's (the arguments after
// "--") and that no power request can get through.
#ifndef VELMORA_TOOLS_CHECK_COMPANION_PLATFORM_H_
#define VELMORA_TOOLS_CHECK_COMPANION_PLATFORM_H_

#include "platform/platform.h"
#include "platform/types.h"

namespace velmora::check {

class CompanionPlatform : public Platform {
 public:
  // `inner` must outlive this object. `velmora_command_line` is what
  // GetCommandLineW gives: Velmora's path, then its arguments, in the form
  // the inner provider's PathGetArgsW reads.
  CompanionPlatform(Platform& inner, WideString velmora_command_line)
      : inner_(inner), command_line_(std::move(velmora_command_line)) {}

  // How many times something asked for sleep or hibernation (always refused).
  int refused_suspend_requests() const { return refused_suspend_requests_; }

  DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                           DWORD size) override {
    return inner_.GetModuleFileNameW(module, filename, size);
  }
  BOOL PathRemoveFileSpecW(char16_t* path) override {
    return inner_.PathRemoveFileSpecW(path);
  }
  BOOL PathAppendW(char16_t* path, const char16_t* more) override {
    return inner_.PathAppendW(path, more);
  }
  Handle CreateFileW(const char16_t* file_name, DWORD desired_access,
                     DWORD share_mode, void* security_attributes,
                     DWORD creation_disposition, DWORD flags_and_attributes,
                     Handle template_file) override {
    return inner_.CreateFileW(file_name, desired_access, share_mode,
                              security_attributes, creation_disposition,
                              flags_and_attributes, template_file);
  }
  DWORD GetFileSize(Handle file) override { return inner_.GetFileSize(file); }
  BOOL ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                DWORD* bytes_read, void* overlapped) override {
    return inner_.ReadFile(file, buffer, bytes_to_read, bytes_read, overlapped);
  }
  BOOL CloseHandle(Handle object) override {
    return inner_.CloseHandle(object);
  }
  int MultiByteToWideChar(UINT code_page, DWORD flags, const char* multi_byte,
                          int multi_byte_len, char16_t* wide,
                          int wide_len) override {
    return inner_.MultiByteToWideChar(code_page, flags, multi_byte,
                                      multi_byte_len, wide, wide_len);
  }
  const char16_t* GetCommandLineW() override { return command_line_.c_str(); }
  const char16_t* PathGetArgsW(const char16_t* command_line) override {
    return inner_.PathGetArgsW(command_line);
  }
  Handle CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) override {
    return inner_.CreateToolhelp32Snapshot(flags, process_id);
  }
  BOOL Process32FirstW(Handle snapshot, ProcessEntry32W* entry) override {
    return inner_.Process32FirstW(snapshot, entry);
  }
  BOOL Process32NextW(Handle snapshot, ProcessEntry32W* entry) override {
    return inner_.Process32NextW(snapshot, entry);
  }
  Handle OpenProcess(DWORD desired_access, BOOL inherit_handle,
                     DWORD process_id) override {
    return inner_.OpenProcess(desired_access, inherit_handle, process_id);
  }
  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override {
    return inner_.QueryFullProcessImageNameW(process, flags, exe_name, size);
  }
  // The companion explains; it never suspends the machine.
  BOOL SetSuspendState(BOOL /*hibernate*/, BOOL /*force*/,
                       BOOL /*wakeup_events_disabled*/) override {
    ++refused_suspend_requests_;
    return 0;
  }
  DWORD GetLastError() override { return inner_.GetLastError(); }
  DWORD GetFileAttributesW(const char16_t* file_name) override {
    return inner_.GetFileAttributesW(file_name);
  }

 private:
  Platform& inner_;
  WideString command_line_;
  int refused_suspend_requests_ = 0;
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_COMPANION_PLATFORM_H_
