// A Platform that forwards every call to another one, so that a decorator
// overrides only the services it changes. The system facts are no services
// of a run: whoever needs them holds the provider's SystemFacts itself.
#ifndef VELMORA_PLATFORM_PLATFORM_WRAPPER_H_
#define VELMORA_PLATFORM_PLATFORM_WRAPPER_H_

#include "platform/platform.h"

namespace velmora {

class PlatformWrapper : public Platform {
 public:
  // `target` must outlive the wrapper.
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  Platform& target() const { return target_; }

  DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                           DWORD size) override {
    return target_.GetModuleFileNameW(module, filename, size);
  }
  BOOL PathRemoveFileSpecW(char16_t* path) override {
    return target_.PathRemoveFileSpecW(path);
  }
  BOOL PathAppendW(char16_t* path, const char16_t* more) override {
    return target_.PathAppendW(path, more);
  }
  Handle CreateFileW(const char16_t* file_name, DWORD desired_access,
                     DWORD share_mode, void* security_attributes,
                     DWORD creation_disposition, DWORD flags_and_attributes,
                     Handle template_file) override {
    return target_.CreateFileW(file_name, desired_access, share_mode,
                               security_attributes, creation_disposition,
                               flags_and_attributes, template_file);
  }
  DWORD GetFileSize(Handle file) override { return target_.GetFileSize(file); }
  BOOL ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                DWORD* bytes_read, void* overlapped) override {
    return target_.ReadFile(file, buffer, bytes_to_read, bytes_read,
                            overlapped);
  }
  BOOL CloseHandle(Handle object) override {
    return target_.CloseHandle(object);
  }
  int MultiByteToWideChar(UINT code_page, DWORD flags, const char* multi_byte,
                          int multi_byte_len, char16_t* wide,
                          int wide_len) override {
    return target_.MultiByteToWideChar(code_page, flags, multi_byte,
                                       multi_byte_len, wide, wide_len);
  }
  const char16_t* GetCommandLineW() override {
    return target_.GetCommandLineW();
  }
  const char16_t* PathGetArgsW(const char16_t* command_line) override {
    return target_.PathGetArgsW(command_line);
  }
  Handle CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) override {
    return target_.CreateToolhelp32Snapshot(flags, process_id);
  }
  BOOL Process32FirstW(Handle snapshot, ProcessEntry32W* entry) override {
    return target_.Process32FirstW(snapshot, entry);
  }
  BOOL Process32NextW(Handle snapshot, ProcessEntry32W* entry) override {
    return target_.Process32NextW(snapshot, entry);
  }
  Handle OpenProcess(DWORD desired_access, BOOL inherit_handle,
                     DWORD process_id) override {
    return target_.OpenProcess(desired_access, inherit_handle, process_id);
  }
  DWORD ImagePathCapacity() override { return target_.ImagePathCapacity(); }
  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override {
    return target_.QueryFullProcessImageNameW(process, flags, exe_name, size);
  }
  BOOL SetSuspendState(BOOL hibernate, BOOL force,
                       BOOL wakeup_events_disabled) override {
    return target_.SetSuspendState(hibernate, force, wakeup_events_disabled);
  }

 private:
  Platform& target_;
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_PLATFORM_WRAPPER_H_
