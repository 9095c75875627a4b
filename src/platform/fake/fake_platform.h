// A Platform and SystemFacts filled by hand, for tests. It serves the module
// path, files, the command line, a process table and the system facts from
// its public members, and records every call that matters so that tests can
// assert on it: which handles were opened and closed, the arguments of each
// open, the power requests and the facts asked for. One object is both, so
// that a test sets up the whole machine in one place; the real providers
// keep the two apart, so that velmora links no facts.
#ifndef VELMORA_PLATFORM_FAKE_FAKE_PLATFORM_H_
#define VELMORA_PLATFORM_FAKE_FAKE_PLATFORM_H_

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/system_facts.h"
#include "platform/types.h"

namespace velmora {

class FakePlatform : public Platform, public SystemFacts {
 public:
  struct File {
    std::string bytes;
    // The size GetFileSize reports, when it should differ from the bytes
    // (kInvalidFileSize stands for a failure or a size of 4 GiB or more).
    std::optional<DWORD> size;
    bool open_fails = false;  // a directory, refused access, or held open
    bool read_fails = false;
    // What GetLastError reports after an open that fails; GetFileAttributesW
    // calls the entry a directory when `directory` is set (which also makes
    // every open fail, as opening a directory for reading does).
    DWORD open_error = kErrorUnknown;
    bool directory = false;
  };

  struct Process {
    DWORD id = 0;
    WideString image;
    bool open_fails = false;
    bool query_fails = false;
  };

  struct CreateFileCall {
    WideString file_name;
    DWORD desired_access, share_mode;
    bool security_attributes;
    DWORD creation_disposition, flags_and_attributes;
    Handle template_file;
  };
  struct OpenProcessCall {
    DWORD desired_access;
    BOOL inherit_handle;
    DWORD process_id;
  };
  struct QueryCall {
    DWORD flags, size;
  };
  struct SuspendCall {
    BOOL hibernate, force, wakeup_events_disabled;
    bool operator==(const SuspendCall&) const = default;
  };

  // --- What the fake serves ---
  WideString module_path = u"C:\\Program Files\\Velmora\\Velmora.exe";
  std::map<WideString, File> files;  // by full path
  // Null when unset; otherwise the full command line, program name first.
  std::optional<WideString> command_line =
      u"\"C:\\Program Files\\Velmora\\Velmora.exe\"";
  bool path_get_args_fails = false;
  std::vector<Process> processes;         // in the order a snapshot lists them
  Handle snapshot_failure = kNullHandle;  // set to fail the snapshot with it
  bool snapshot_fails = false;
  bool first_entry_fails = false;
  BOOL suspend_result = 1;
  BOOL release_access_result = 1;  // what ReleaseProcessAccess answers
  // What ImagePathCapacity answers; the Windows bound unless a test says
  // otherwise.
  DWORD image_path_capacity = kMaxPath;
  // What DescribeProcess tells, by process id; it cannot tell for others.
  std::map<DWORD, ProcessDetails> process_details;
  Privilege privilege = Privilege::kUnknown;
  std::optional<PowerStatus> power_status;  // unset: cannot tell
  std::optional<IdleStatus> idle_status;    // unset: cannot tell
  std::optional<WakeStatus> wake_status;    // unset: cannot tell
  // The schedule, whatever units are named; unset: cannot tell.
  std::optional<ScheduleStatus> schedule_status;
  // What InspectProgram tells, by name; it cannot tell for others.
  std::map<WideString, ProgramFile> program_files;
  // The scheduled tasks, whatever is asked; unset: cannot tell.
  std::optional<TaskScheduleStatus> task_status;
  std::optional<PowerStates> power_states;  // unset: cannot tell
  // What ReadSystemRecords gives, whatever the period: recorded entries.
  SystemRecords system_records;

  // --- What it was asked ---
  std::vector<CreateFileCall> create_file_calls;
  std::vector<DWORD> read_sizes;
  std::vector<OpenProcessCall> open_process_calls;
  std::vector<QueryCall> query_calls;
  std::vector<SuspendCall> suspend_calls;
  // The order of the calls that matter to when process access ends:
  // "snapshot", "close-snapshot", "release", "suspend".
  std::vector<std::string> events;
  std::vector<DWORD> describe_calls;  // DescribeProcess, by process id
  int power_status_calls = 0;
  int idle_status_calls = 0;
  int wake_status_calls = 0;
  std::vector<std::string> schedule_units;  // timer and service, per call
  std::vector<WideString> inspected;        // InspectProgram, by name
  // GetScheduledTasks: the program name and the task name, per call.
  std::vector<std::pair<WideString, WideString>> task_queries;
  std::vector<RecordQuery> record_queries;  // ReadSystemRecords, per call
  std::vector<Handle> opened_handles;       // every handle issued, in order
  std::vector<Handle> closed_handles;       // every CloseHandle, in order
  std::vector<std::string> misuse;  // closes of unknown or closed handles

  // True when every handle issued has been closed exactly once.
  bool AllHandlesClosed() const;

  DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                           DWORD size) override;
  BOOL PathRemoveFileSpecW(char16_t* path) override;
  BOOL PathAppendW(char16_t* path, const char16_t* more) override;
  Handle CreateFileW(const char16_t* file_name, DWORD desired_access,
                     DWORD share_mode, void* security_attributes,
                     DWORD creation_disposition, DWORD flags_and_attributes,
                     Handle template_file) override;
  DWORD GetFileSize(Handle file) override;
  BOOL ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                DWORD* bytes_read, void* overlapped) override;
  BOOL CloseHandle(Handle object) override;
  // kCpUtf8 decodes UTF-8; kCpAcp stands for an ISO-8859-1 system, so that
  // tests can tell the two apart.
  int MultiByteToWideChar(UINT code_page, DWORD flags, const char* multi_byte,
                          int multi_byte_len, char16_t* wide,
                          int wide_len) override;
  const char16_t* GetCommandLineW() override;
  const char16_t* PathGetArgsW(const char16_t* command_line) override;
  Handle CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) override;
  BOOL Process32FirstW(Handle snapshot, ProcessEntry32W* entry) override;
  BOOL Process32NextW(Handle snapshot, ProcessEntry32W* entry) override;
  Handle OpenProcess(DWORD desired_access, BOOL inherit_handle,
                     DWORD process_id) override;
  DWORD ImagePathCapacity() override { return image_path_capacity; }
  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override;
  // Records "release" in `events`; answers `release_access_result`.
  BOOL ReleaseProcessAccess() override;
  BOOL SetSuspendState(BOOL hibernate, BOOL force,
                       BOOL wakeup_events_disabled) override;

  // --- SystemFacts ---
  // After a failed CreateFileW: kErrorFileNotFound for a name not in
  // `files`, kErrorAccessDenied for a directory, the file's `open_error`
  // otherwise. Other calls leave it unchanged.
  DWORD GetLastError() override;
  // kFileAttributeDirectory or kFileAttributeNormal for a name in `files`,
  // kInvalidFileAttributes for any other.
  DWORD GetFileAttributesW(const char16_t* file_name) override;
  // The entry of `process_details`; false for an id not in it.
  bool DescribeProcess(DWORD process_id, ProcessDetails* details) override;
  Privilege GetPrivilege() override { return privilege; }
  // `power_status`, when set.
  bool GetPowerStatus(PowerStatus* status) override;
  // `idle_status`, when set.
  bool GetIdleStatus(IdleStatus* status) override;
  bool GetWakeStatus(WakeStatus* status) override;
  // `schedule_status`, when set.
  bool GetScheduleStatus(const std::string& timer, const std::string& service,
                         ScheduleStatus* status) override;
  // The entry of `program_files`; false for a name not in it.
  bool InspectProgram(const char16_t* name, ProgramFile* file) override;
  // `task_status`, when set.
  bool GetScheduledTasks(const char16_t* program_name,
                         const char16_t* task_name,
                         TaskScheduleStatus* status) override;
  // `power_states`, when set.
  bool GetPowerStates(PowerStates* states) override;
  // `system_records`, whatever the period.
  SystemRecords ReadSystemRecords(const RecordQuery& query) override {
    record_queries.push_back(query);
    return system_records;
  }

 private:
  enum class Kind { kFile, kSnapshot, kProcess };
  struct Open {
    Kind kind = Kind::kFile;
    WideString file;         // kFile
    std::vector<DWORD> ids;  // kSnapshot: the list it was taken with
    std::size_t next = 0;    // kSnapshot: the entry to give next
    DWORD process_id = 0;    // kProcess
  };
  Handle Issue(Open open);
  Open* Find(Handle handle, Kind kind);
  BOOL NextEntry(Handle snapshot, ProcessEntry32W* entry, bool first);

  Handle next_handle_ = 0x100;
  DWORD last_error_ = kErrorUnknown;
  std::map<Handle, Open> open_;
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_FAKE_FAKE_PLATFORM_H_
