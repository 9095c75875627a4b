#include "platform/win32/facts/win32_task_facts.h"

#include <windows.h>
// clang-format off
#include <ole2.h>
#include <taskschd.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win32/facts/windows_time.h"
#include "platform/win32/system_library.h"

namespace velmora::win32 {
namespace {

// The Task Scheduler's class; written here so that no GUID library is
// linked.
constexpr ::CLSID kTaskSchedulerClass = {
    0x0f87369f,
    0xa4e5,
    0x4cfc,
    {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

std::string HexCode(::HRESULT code) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

std::u16string FromWin(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text))
              : std::u16string();
}
const wchar_t* ToWin(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// ole32's and oleaut32's functions, from the system folder by full path
// (velmora-check imports nothing but kernel32 and msvcrt).
class ComLibraries {
 public:
  ComLibraries() : ole32_(L"ole32.dll"), oleaut32_(L"oleaut32.dll") {
    initialize_ = ole32_.Find<InitializeFn>("CoInitializeEx");
    uninitialize_ = ole32_.Find<UninitializeFn>("CoUninitialize");
    create_ = ole32_.Find<CreateFn>("CoCreateInstance");
    alloc_ = oleaut32_.Find<AllocFn>("SysAllocString");
    free_ = oleaut32_.Find<FreeFn>("SysFreeString");
    to_system_time_ = oleaut32_.Find<ToSystemTimeFn>("VariantTimeToSystemTime");
  }
  bool loaded() const {
    return initialize_ && uninitialize_ && create_ && alloc_ && free_ &&
           to_system_time_;
  }

  using InitializeFn = ::HRESULT WINAPI(::LPVOID, ::DWORD);
  using UninitializeFn = void WINAPI();
  using CreateFn = ::HRESULT WINAPI(REFCLSID, ::LPUNKNOWN, ::DWORD, REFIID,
                                    ::LPVOID*);
  using AllocFn = ::BSTR WINAPI(const ::OLECHAR*);
  using FreeFn = void WINAPI(::BSTR);
  using ToSystemTimeFn = ::INT WINAPI(::DOUBLE, ::LPSYSTEMTIME);

  InitializeFn* initialize_ = nullptr;
  UninitializeFn* uninitialize_ = nullptr;
  CreateFn* create_ = nullptr;
  AllocFn* alloc_ = nullptr;
  FreeFn* free_ = nullptr;
  ToSystemTimeFn* to_system_time_ = nullptr;

 private:
  SystemLibrary ole32_;
  SystemLibrary oleaut32_;
};

// Owns one interface pointer and releases it.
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
  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Owns a BSTR the Task Scheduler handed out.
class Text {
 public:
  explicit Text(const ComLibraries& com) : com_(com) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() {
    if (b_ != nullptr) com_.free_(b_);
  }
  ::BSTR* out() { return &b_; }
  std::u16string value() const { return FromWin(b_); }
  std::string ascii() const {
    std::string text;
    for (const wchar_t* c = b_; c != nullptr && *c != 0; ++c) {
      text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    }
    return text;
  }

 private:
  const ComLibraries& com_;
  ::BSTR b_ = nullptr;
};

// A DATE of the Task Scheduler (local time) in microseconds of the Unix
// epoch; 0 for none.
std::uint64_t UnixMicroseconds(const ComLibraries& com, ::DATE date) {
  ::SYSTEMTIME local{}, utc{};
  ::FILETIME file{};
  if (date == 0 || !com.to_system_time_(date, &local) ||
      !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &file)) {
    return 0;
  }
  const std::uint64_t ticks =
      (std::uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime;
  return ticks > kUnixEpochFiletime ? (ticks - kUnixEpochFiletime) / 10 : 0;
}

// A command as the Task Scheduler runs it: environment variables expanded
// (for this user), surrounding quotes removed.
std::u16string ProgramOf(const std::u16string& command) {
  std::u16string program = command;
  const ::DWORD needed =
      ::ExpandEnvironmentStringsW(ToWin(command.c_str()), nullptr, 0);
  if (needed > 0) {
    std::vector<wchar_t> expanded(needed);
    if (::ExpandEnvironmentStringsW(ToWin(command.c_str()), expanded.data(),
                                    needed) > 0) {
      program = FromWin(expanded.data());
    }
  }
  if (program.size() >= 2 && program.front() == u'"' &&
      program.back() == u'"') {
    program = program.substr(1, program.size() - 2);
  }
  return program;
}

// Letters A to Z lowered, as Windows compares names.
std::u16string Lowered(std::u16string text) {
  LowerAsciiLetters(text);
  return text;
}

bool NamesProgram(const std::u16string& program, const char16_t* name) {
  const std::size_t slash = program.find_last_of(u"\\/");
  const std::u16string file =
      slash == std::u16string::npos ? program : program.substr(slash + 1);
  return Lowered(file) == Lowered(name);
}

bool IsLocalSystem(const std::u16string& account) {
  const std::u16string lowered = Lowered(account);
  return lowered == u"s-1-5-18" || lowered == u"system" ||
         (lowered.size() > 7 &&
          lowered.compare(lowered.size() - 7, 7, u"\\system") == 0);
}

TaskTriggerKind KindOf(::TASK_TRIGGER_TYPE2 type) {
  switch (type) {
    case TASK_TRIGGER_IDLE:
      return TaskTriggerKind::kIdle;
    case TASK_TRIGGER_TIME:
      return TaskTriggerKind::kTime;
    case TASK_TRIGGER_DAILY:
      return TaskTriggerKind::kDaily;
    case TASK_TRIGGER_WEEKLY:
      return TaskTriggerKind::kWeekly;
    case TASK_TRIGGER_MONTHLY:
    case TASK_TRIGGER_MONTHLYDOW:
      return TaskTriggerKind::kMonthly;
    case TASK_TRIGGER_BOOT:
      return TaskTriggerKind::kBoot;
    case TASK_TRIGGER_LOGON:
      return TaskTriggerKind::kLogon;
    case TASK_TRIGGER_REGISTRATION:
      return TaskTriggerKind::kRegistration;
    case TASK_TRIGGER_EVENT:
      return TaskTriggerKind::kEvent;
    case TASK_TRIGGER_SESSION_STATE_CHANGE:
      return TaskTriggerKind::kSessionState;
    default:
      return TaskTriggerKind::kOther;
  }
}

TaskLogon LogonOf(::TASK_LOGON_TYPE type) {
  switch (type) {
    case TASK_LOGON_SERVICE_ACCOUNT:
      return TaskLogon::kServiceAccount;
    case TASK_LOGON_INTERACTIVE_TOKEN:
    case TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD:
      return TaskLogon::kInteractive;
    case TASK_LOGON_PASSWORD:
      return TaskLogon::kPassword;
    case TASK_LOGON_S4U:
      return TaskLogon::kS4u;
    case TASK_LOGON_GROUP:
      return TaskLogon::kGroup;
    default:
      return TaskLogon::kUnknown;
  }
}

TaskState StateOf(::TASK_STATE state) {
  switch (state) {
    case TASK_STATE_DISABLED:
      return TaskState::kDisabled;
    case TASK_STATE_QUEUED:
      return TaskState::kQueued;
    case TASK_STATE_READY:
      return TaskState::kReady;
    case TASK_STATE_RUNNING:
      return TaskState::kRunning;
    default:
      return TaskState::kUnknown;
  }
}

::VARIANT IndexVariant(::LONG index) {
  ::VARIANT v{};
  v.vt = VT_I4;
  v.lVal = index;
  return v;
}

// Reads the tasks of one Task Scheduler, folder by folder. Every getter
// that fails leaves its value as "not known"; only the walk counts the
// folders it may not list.
class TaskReader {
 public:
  TaskReader(const ComLibraries& com, const char16_t* program,
             const char16_t* name, TaskScheduleStatus* status)
      : com_(com), program_(program), name_(name), status_(*status) {}

  void Walk(::ITaskFolder* folder, int depth) {
    Com<::IRegisteredTaskCollection> tasks;
    ::LONG count = 0;
    if (FAILED(folder->GetTasks(TASK_ENUM_HIDDEN, tasks.out())) || !tasks ||
        FAILED(tasks->get_Count(&count))) {
      ++status_.unreadable_folders;
      // The shipped name still finds the task README.txt registers.
      if (depth == 0) FindByName(folder);
    }
    for (::LONG i = 1; tasks && i <= count; ++i) {
      Com<::IRegisteredTask> task;
      if (SUCCEEDED(tasks->get_Item(IndexVariant(i), task.out())) && task) {
        Consider(task.get());
      }
    }
    // Folders nest; a bound keeps a folder that lists itself from looping.
    Com<::ITaskFolderCollection> folders;
    ::LONG folder_count = 0;
    if (depth >= 32 || FAILED(folder->GetFolders(0, folders.out())) ||
        !folders || FAILED(folders->get_Count(&folder_count))) {
      return;
    }
    for (::LONG i = 1; i <= folder_count; ++i) {
      Com<::ITaskFolder> sub;
      if (SUCCEEDED(folders->get_Item(IndexVariant(i), sub.out())) && sub) {
        Walk(sub.get(), depth + 1);
      }
    }
  }

 private:
  void FindByName(::ITaskFolder* folder) {
    ::BSTR name = com_.alloc_(reinterpret_cast<const wchar_t*>(name_));
    Com<::IRegisteredTask> task;
    const ::HRESULT hr = folder->GetTask(name, task.out());
    com_.free_(name);
    if (SUCCEEDED(hr) && task) Consider(task.get());
  }

  void Consider(::IRegisteredTask* registered) {
    Com<::ITaskDefinition> definition;
    if (FAILED(registered->get_Definition(definition.out())) || !definition) {
      return;
    }
    ScheduledTask task;
    Text name(com_);
    registered->get_Name(name.out());
    const bool named = Lowered(name.value()) == Lowered(name_);
    if (!ReadAction(definition.get(), task) && !named) return;
    Text path(com_);
    if (SUCCEEDED(registered->get_Path(path.out()))) task.path = path.value();
    ReadRuns(registered, task);
    ReadPrincipal(definition.get(), task);
    ReadSettings(definition.get(), task);
    ReadTriggers(definition.get(), task);
    status_.tasks.push_back(std::move(task));
  }

  // The first exec action that runs the program asked about, or else the
  // first exec action; true when one runs it.
  bool ReadAction(::ITaskDefinition* definition, ScheduledTask& task) {
    Com<::IActionCollection> actions;
    ::LONG count = 0;
    if (FAILED(definition->get_Actions(actions.out())) || !actions ||
        FAILED(actions->get_Count(&count))) {
      task.action_read = false;
      return false;
    }
    bool first = true;
    for (::LONG i = 1; i <= count; ++i) {
      Com<::IAction> action;
      Com<::IExecAction> exec;
      if (FAILED(actions->get_Item(i, action.out())) || !action ||
          FAILED(action->QueryInterface(
              __uuidof(::IExecAction), reinterpret_cast<void**>(exec.out()))) ||
          !exec) {
        continue;
      }
      Text command(com_), arguments(com_);
      exec->get_Path(command.out());
      exec->get_Arguments(arguments.out());
      const std::u16string program = ProgramOf(command.value());
      const bool runs = NamesProgram(program, program_);
      if (first || runs) {
        task.command = command.value();
        task.program = program;
        task.arguments = arguments.value();
        first = false;
      }
      if (runs) return true;
    }
    return false;
  }

  void ReadRuns(::IRegisteredTask* registered, ScheduledTask& task) {
    ::VARIANT_BOOL enabled = VARIANT_FALSE;
    if (SUCCEEDED(registered->get_Enabled(&enabled))) {
      task.enabled = enabled != VARIANT_FALSE;
    }
    ::TASK_STATE state = TASK_STATE_UNKNOWN;
    if (SUCCEEDED(registered->get_State(&state))) task.state = StateOf(state);
    ::DATE date = 0;
    ::LONG result = 0;
    task.last_run_read = SUCCEEDED(registered->get_LastRunTime(&date)) &&
                         SUCCEEDED(registered->get_LastTaskResult(&result));
    if (task.last_run_read) {
      task.last_run_usec = UnixMicroseconds(com_, date);
      task.last_result = static_cast<std::uint32_t>(result);
    }
    date = 0;
    task.next_run_read = SUCCEEDED(registered->get_NextRunTime(&date));
    if (task.next_run_read) task.next_run_usec = UnixMicroseconds(com_, date);
  }

  void ReadPrincipal(::ITaskDefinition* definition, ScheduledTask& task) {
    Com<::IPrincipal> principal;
    Text user(com_);
    if (FAILED(definition->get_Principal(principal.out())) || !principal ||
        FAILED(principal->get_UserId(user.out()))) {
      task.account_read = false;
      return;
    }
    task.account = user.value();
    ::TASK_LOGON_TYPE logon = TASK_LOGON_NONE;
    if (SUCCEEDED(principal->get_LogonType(&logon)))
      task.logon = LogonOf(logon);
    task.system_account = IsLocalSystem(task.account);
    ::TASK_RUNLEVEL_TYPE level = TASK_RUNLEVEL_LUA;
    if (SUCCEEDED(principal->get_RunLevel(&level))) {
      task.highest_run_level = level == TASK_RUNLEVEL_HIGHEST;
    }
  }

  void ReadSettings(::ITaskDefinition* definition, ScheduledTask& task) {
    Com<::ITaskSettings> settings;
    if (FAILED(definition->get_Settings(settings.out())) || !settings) return;
    ::VARIANT_BOOL flag = VARIANT_FALSE;
    if (SUCCEEDED(settings->get_RunOnlyIfIdle(&flag))) {
      task.run_only_if_idle = flag != VARIANT_FALSE;
    }
    flag = VARIANT_FALSE;
    if (SUCCEEDED(settings->get_DisallowStartIfOnBatteries(&flag))) {
      task.disallow_start_on_batteries = flag != VARIANT_FALSE;
    }
    flag = VARIANT_FALSE;
    if (SUCCEEDED(settings->get_StopIfGoingOnBatteries(&flag))) {
      task.stop_if_going_on_batteries = flag != VARIANT_FALSE;
    }
    Com<::IIdleSettings> idle;
    if (FAILED(settings->get_IdleSettings(idle.out())) || !idle) return;
    Text duration(com_), wait(com_);
    idle->get_IdleDuration(duration.out());
    idle->get_WaitTimeout(wait.out());
    task.idle_duration = duration.ascii();
    task.idle_wait_timeout = wait.ascii();
    flag = VARIANT_FALSE;
    if (SUCCEEDED(idle->get_StopOnIdleEnd(&flag))) {
      task.stop_on_idle_end = flag != VARIANT_FALSE;
    }
  }

  void ReadTriggers(::ITaskDefinition* definition, ScheduledTask& task) {
    Com<::ITriggerCollection> triggers;
    ::LONG count = 0;
    if (FAILED(definition->get_Triggers(triggers.out())) || !triggers ||
        FAILED(triggers->get_Count(&count))) {
      task.triggers_read = false;
      return;
    }
    for (::LONG i = 1; i <= count; ++i) {
      Com<::ITrigger> trigger;
      if (FAILED(triggers->get_Item(i, trigger.out())) || !trigger) continue;
      task.triggers.push_back(ReadTrigger(trigger.get()));
    }
  }

  TaskTrigger ReadTrigger(::ITrigger* trigger) {
    TaskTrigger result;
    // 12, a custom trigger, stands for "not told": no kind this names.
    ::TASK_TRIGGER_TYPE2 type = static_cast<::TASK_TRIGGER_TYPE2>(12);
    if (SUCCEEDED(trigger->get_Type(&type))) result.kind = KindOf(type);
    ::VARIANT_BOOL enabled = VARIANT_TRUE;
    if (SUCCEEDED(trigger->get_Enabled(&enabled))) {
      result.enabled = enabled != VARIANT_FALSE;
    }
    Text start(com_);
    trigger->get_StartBoundary(start.out());
    result.start = start.ascii();
    Com<::IRepetitionPattern> repetition;
    if (SUCCEEDED(trigger->get_Repetition(repetition.out())) && repetition) {
      Text interval(com_);
      repetition->get_Interval(interval.out());
      result.repetition = interval.ascii();
    }
    Com<::IDailyTrigger> daily;
    if (result.kind == TaskTriggerKind::kDaily &&
        SUCCEEDED(
            trigger->QueryInterface(__uuidof(::IDailyTrigger),
                                    reinterpret_cast<void**>(daily.out()))) &&
        daily) {
      short days = 0;
      if (SUCCEEDED(daily->get_DaysInterval(&days)) && days > 0) {
        result.days_interval = static_cast<std::uint32_t>(days);
      }
    }
    return result;
  }

  const ComLibraries& com_;
  const char16_t* program_;
  const char16_t* name_;
  TaskScheduleStatus& status_;
};

// Connects to the Task Scheduler of this machine and walks its folders.
void ReadWithCom(const ComLibraries& com, const char16_t* program,
                 const char16_t* name, TaskScheduleStatus* status) {
  Com<::ITaskService> service;
  ::HRESULT hr = com.create_(kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(::ITaskService),
                             reinterpret_cast<void**>(service.out()));
  if (FAILED(hr) || !service) {
    status->problem =
        "its COM class could not be created (" + HexCode(hr) + ")";
    return;
  }
  const ::VARIANT none{};
  hr = service->Connect(none, none, none, none);
  if (FAILED(hr)) {
    status->problem = hr == SCHED_E_SERVICE_NOT_RUNNING
                          ? "its service is not running (" + HexCode(hr) + ")"
                          : "the service did not answer (" + HexCode(hr) + ")";
    return;
  }
  ::BSTR root_path = com.alloc_(L"\\");
  Com<::ITaskFolder> root;
  hr = service->GetFolder(root_path, root.out());
  com.free_(root_path);
  if (FAILED(hr) || !root) {
    status->problem =
        "its root folder could not be opened (" + HexCode(hr) + ")";
    return;
  }
  status->reached = true;
  TaskReader(com, program, name, status).Walk(root.get(), 0);
}

}  // namespace

void ReadScheduledTasks(const char16_t* program_name, const char16_t* task_name,
                        TaskScheduleStatus* status) {
  *status = TaskScheduleStatus{};
  status->now_usec = NowMicroseconds();
  const ComLibraries com;
  if (!com.loaded()) {
    status->problem = "ole32.dll or oleaut32.dll could not be loaded";
    return;
  }
  const ::HRESULT init = com.initialize_(nullptr, COINIT_MULTITHREADED);
  // RPC_E_CHANGED_MODE: COM is up already, in another mode, which serves
  // the Task Scheduler as well; only a call that succeeded is undone.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
    status->problem = "COM could not be started (" + HexCode(init) + ")";
    return;
  }
  ReadWithCom(com, program_name, task_name, status);
  if (SUCCEEDED(init)) com.uninitialize_();
}

}  // namespace velmora::win32
