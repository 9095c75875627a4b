#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/text_codec.h"

namespace velmora {
namespace {

std::size_t Length(const char16_t* text) {
  return std::char_traits<char16_t>::length(text);
}

}  // namespace

bool FakePlatform::AllHandlesClosed() const {
  return open_.empty() && misuse.empty();
}

Handle FakePlatform::Issue(Open open) {
  const Handle handle = next_handle_;
  next_handle_ += 4;
  open_.emplace(handle, std::move(open));
  opened_handles.push_back(handle);
  return handle;
}

FakePlatform::Open* FakePlatform::Find(Handle handle, Kind kind) {
  auto it = open_.find(handle);
  return it != open_.end() && it->second.kind == kind ? &it->second : nullptr;
}

DWORD FakePlatform::GetModuleFileNameW(Handle /*module*/, char16_t* filename,
                                       DWORD size) {
  if (size == 0) return 0;
  // Like the system: a path that does not fit is cut and still terminated.
  const std::size_t length =
      std::min<std::size_t>(module_path.size(), size - 1);
  std::copy_n(module_path.begin(), length, filename);
  filename[length] = u'\0';
  return static_cast<DWORD>(length);
}

BOOL FakePlatform::PathRemoveFileSpecW(char16_t* path) {
  const std::u16string_view text(path, Length(path));
  const std::size_t slash = text.rfind(u'\\');
  if (slash == std::u16string_view::npos) {
    if (text.empty()) return 0;
    path[0] = u'\0';
    return 1;
  }
  // "C:\name" keeps its root backslash.
  const bool root = slash == 2 && text[1] == u':';
  const std::size_t cut = root ? slash + 1 : slash;
  if (cut == text.size()) return 0;
  path[cut] = u'\0';
  return 1;
}

BOOL FakePlatform::PathAppendW(char16_t* path, const char16_t* more) {
  std::u16string result(path, Length(path));
  std::u16string_view tail(more, Length(more));
  while (!tail.empty() && tail.front() == u'\\') tail.remove_prefix(1);
  if (!result.empty() && result.back() != u'\\') result.push_back(u'\\');
  result.append(tail);
  if (result.size() + 1 > kMaxPath) return 0;
  std::copy(result.begin(), result.end(), path);
  path[result.size()] = u'\0';
  return 1;
}

Handle FakePlatform::CreateFileW(const char16_t* file_name,
                                 DWORD desired_access, DWORD share_mode,
                                 void* security_attributes,
                                 DWORD creation_disposition,
                                 DWORD flags_and_attributes,
                                 Handle template_file) {
  const WideString name(file_name);
  create_file_calls.push_back(
      {name, desired_access, share_mode, security_attributes != nullptr,
       creation_disposition, flags_and_attributes, template_file});
  auto it = files.find(name);
  if (it == files.end()) {
    last_error_ = kErrorFileNotFound;
    return kInvalidHandleValue;
  }
  if (it->second.directory) {
    last_error_ = kErrorAccessDenied;
    return kInvalidHandleValue;
  }
  if (it->second.open_fails) {
    last_error_ = it->second.open_error;
    return kInvalidHandleValue;
  }
  Open open;
  open.kind = Kind::kFile;
  open.file = name;
  return Issue(std::move(open));
}

DWORD FakePlatform::GetFileSize(Handle file) {
  Open* open = Find(file, Kind::kFile);
  if (open == nullptr) return kInvalidFileSize;
  const File& data = files.at(open->file);
  return data.size ? *data.size : static_cast<DWORD>(data.bytes.size());
}

BOOL FakePlatform::ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                            DWORD* bytes_read, void* /*overlapped*/) {
  read_sizes.push_back(bytes_to_read);
  Open* open = Find(file, Kind::kFile);
  if (open == nullptr) return 0;
  const File& data = files.at(open->file);
  if (data.read_fails) return 0;
  const std::size_t count =
      std::min<std::size_t>(bytes_to_read, data.bytes.size());
  std::memcpy(buffer, data.bytes.data(), count);
  *bytes_read = static_cast<DWORD>(count);
  return 1;
}

BOOL FakePlatform::CloseHandle(Handle object) {
  closed_handles.push_back(object);
  const auto it = open_.find(object);
  if (it != open_.end() && it->second.kind == Kind::kSnapshot) {
    events.push_back("close-snapshot");
  }
  if (open_.erase(object) == 0) {
    misuse.push_back("CloseHandle of a handle that is not open: " +
                     std::to_string(object));
    return 0;
  }
  return 1;
}

int FakePlatform::MultiByteToWideChar(UINT code_page, DWORD flags,
                                      const char* multi_byte,
                                      int multi_byte_len, char16_t* wide,
                                      int wide_len) {
  if (flags != 0) return 0;
  if (code_page == kCpUtf8) {
    return ConvertMultiByte(DecodeUtf8, multi_byte, multi_byte_len, wide,
                            wide_len);
  }
  if (code_page == kCpAcp) {
    return ConvertMultiByte(DecodeLatin1, multi_byte, multi_byte_len, wide,
                            wide_len);
  }
  return 0;
}

const char16_t* FakePlatform::GetCommandLineW() {
  return command_line ? command_line->c_str() : nullptr;
}

const char16_t* FakePlatform::PathGetArgsW(const char16_t* text) {
  if (path_get_args_fails || text == nullptr) return nullptr;
  // The arguments start behind the first space that is not inside double
  // quotes; without one, at the terminating NUL.
  bool quoted = false;
  for (; *text != u'\0'; ++text) {
    if (*text == u'"') quoted = !quoted;
    if (*text == u' ' && !quoted) return text + 1;
  }
  return text;
}

Handle FakePlatform::CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) {
  if (snapshot_fails || flags != kTh32csSnapProcess || process_id != 0) {
    return snapshot_failure;
  }
  events.push_back("snapshot");
  Open open;
  open.kind = Kind::kSnapshot;
  for (const Process& process : processes) open.ids.push_back(process.id);
  return Issue(std::move(open));
}

BOOL FakePlatform::NextEntry(Handle snapshot, ProcessEntry32W* entry,
                             bool first) {
  Open* open = Find(snapshot, Kind::kSnapshot);
  if (open == nullptr || entry == nullptr ||
      entry->dwSize != sizeof(ProcessEntry32W)) {
    return 0;
  }
  if (first) {
    if (first_entry_fails) return 0;
    open->next = 0;
  }
  if (open->next >= open->ids.size()) return 0;
  entry->th32ProcessID = open->ids[open->next++];
  return 1;
}

BOOL FakePlatform::Process32FirstW(Handle snapshot, ProcessEntry32W* entry) {
  return NextEntry(snapshot, entry, /*first=*/true);
}

BOOL FakePlatform::Process32NextW(Handle snapshot, ProcessEntry32W* entry) {
  return NextEntry(snapshot, entry, /*first=*/false);
}

Handle FakePlatform::OpenProcess(DWORD desired_access, BOOL inherit_handle,
                                 DWORD process_id) {
  open_process_calls.push_back({desired_access, inherit_handle, process_id});
  auto it = std::find_if(processes.begin(), processes.end(),
                         [&](const Process& p) { return p.id == process_id; });
  if (it == processes.end() || it->open_fails) return kNullHandle;
  Open open;
  open.kind = Kind::kProcess;
  open.process_id = process_id;
  return Issue(std::move(open));
}

BOOL FakePlatform::QueryFullProcessImageNameW(Handle process, DWORD flags,
                                              char16_t* exe_name, DWORD* size) {
  query_calls.push_back({flags, *size});
  Open* open = Find(process, Kind::kProcess);
  if (open == nullptr) return 0;
  auto it =
      std::find_if(processes.begin(), processes.end(),
                   [&](const Process& p) { return p.id == open->process_id; });
  if (it == processes.end() || it->query_fails) return 0;
  if (it->image.size() + 1 > *size) return 0;  // no room for the NUL
  std::copy(it->image.begin(), it->image.end(), exe_name);
  exe_name[it->image.size()] = u'\0';
  *size = static_cast<DWORD>(it->image.size());
  return 1;
}

BOOL FakePlatform::ReleaseProcessAccess() {
  events.push_back("release");
  return release_access_result;
}

BOOL FakePlatform::SetSuspendState(BOOL hibernate, BOOL force,
                                   BOOL wakeup_events_disabled) {
  events.push_back("suspend");
  suspend_calls.push_back({hibernate, force, wakeup_events_disabled});
  return suspend_result;
}

DWORD FakePlatform::GetLastError() { return last_error_; }

DWORD FakePlatform::GetFileAttributesW(const char16_t* file_name) {
  if (file_name == nullptr) return kInvalidFileAttributes;
  auto it = files.find(WideString(file_name));
  if (it == files.end()) return kInvalidFileAttributes;
  return it->second.directory ? kFileAttributeDirectory : kFileAttributeNormal;
}

bool FakePlatform::DescribeProcess(DWORD process_id, ProcessDetails* details) {
  describe_calls.push_back(process_id);
  auto it = process_details.find(process_id);
  if (it == process_details.end()) return false;
  *details = it->second;
  return true;
}

bool FakePlatform::GetPowerStatus(PowerStatus* status) {
  ++power_status_calls;
  if (!power_status) return false;
  *status = *power_status;
  return true;
}

bool FakePlatform::GetIdleStatus(IdleStatus* status) {
  ++idle_status_calls;
  if (!idle_status) return false;
  *status = *idle_status;
  return true;
}

bool FakePlatform::GetWakeStatus(WakeStatus* status) {
  ++wake_status_calls;
  if (!wake_status) return false;
  *status = *wake_status;
  return true;
}

bool FakePlatform::GetScheduleStatus(const std::string& timer,
                                     const std::string& service,
                                     ScheduleStatus* status) {
  schedule_units.push_back(timer);
  schedule_units.push_back(service);
  if (!schedule_status) return false;
  *status = *schedule_status;
  return true;
}

bool FakePlatform::InspectProgram(const char16_t* name, ProgramFile* file) {
  inspected.emplace_back(name);
  auto it = program_files.find(name);
  if (it == program_files.end()) return false;
  *file = it->second;
  return true;
}

bool FakePlatform::GetScheduledTasks(const char16_t* program_name,
                                     const char16_t* task_name,
                                     TaskScheduleStatus* status) {
  task_queries.emplace_back(program_name, task_name);
  if (!task_status) return false;
  *status = *task_status;
  return true;
}

bool FakePlatform::GetPowerStates(PowerStates* states) {
  if (!power_states) return false;
  *states = *power_states;
  return true;
}

}  // namespace velmora
