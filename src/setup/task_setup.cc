#include "setup/task_setup.h"

#include <string>
#include <vector>

#include "app/hibernate_option.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace velmora::setup {
namespace {

// The files the task runs or reads, in the installation folder.
constexpr std::u16string_view kFiles[] = {u"Velmora.exe", u"velmora-check.exe",
                                          u"Velmora.ini"};
constexpr std::u16string_view kAbsent = u"absent";
constexpr std::u16string_view kSystemCopy = u"system";
constexpr std::u16string_view kOtherCopy = u"other";

std::string Utf8(std::u16string_view text) { return EncodeUtf8(text); }

void Say(SetupHost& host, const std::string& line) {
  host.Log("Velmora: " + line);
}

std::u16string WithoutFinalBackslash(std::u16string folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::string TaskPath() { return "\\" + Utf8(task::kTaskName); }

// The findings of the rule for one object, or why it could not be read.
void CheckObject(const std::u16string& path, access::Role role, SetupHost& host,
                 const std::string& running, std::vector<std::string>& problems,
                 bool must_exist) {
  access::ObjectSecurity security;
  const HostResult read = host.ReadSecurity(path, &security);
  if (read.missing()) {
    if (must_exist) problems.push_back(Utf8(path) + ": it is not there");
    return;
  }
  if (read.failed()) {
    problems.push_back(Utf8(path) + ": who may change it could not be read (" +
                       read.reason + ")");
    return;
  }
  for (const access::Finding& finding :
       access::UntrustedWriters(path, security, role, running)) {
    problems.push_back(Utf8(finding.path) + ": " + finding.account + " " +
                       finding.how);
  }
}

// True when only administrators and SYSTEM can change what the task runs:
// the folder, its files, and the folders above it (renaming one of those
// would put another folder in its place).
bool FolderIsSafe(const std::u16string& folder, SetupHost& host) {
  const std::string running = host.RunningAccount();
  std::vector<std::string> problems;
  for (const std::u16string_view file : kFiles) {
    CheckObject(folder + u"\\" + std::u16string(file), access::Role::kContent,
                host, running, problems, false);
  }
  CheckObject(folder, access::Role::kContent, host, running, problems, true);
  for (const std::u16string& above : access::FoldersAbove(folder)) {
    CheckObject(above, access::Role::kAncestor, host, running, problems, false);
  }
  if (problems.empty()) {
    Say(host, "only administrators and SYSTEM can change " + Utf8(folder) +
                  ", its files and the folders above it");
    return true;
  }
  for (const std::string& problem : problems) Say(host, problem);
  host.ReportError(
      "Velmora cannot be installed in " + Utf8(folder) +
      ": accounts other than administrators and SYSTEM could change what "
      "its task runs as SYSTEM (" +
      problems.front() + (problems.size() > 1 ? ", and more in the log" : "") +
      "). Choose a folder only administrators can change, such as the "
      "default one in Program Files.");
  return false;
}

bool NamesVelmora(std::u16string command) {
  if (command.size() >= 2 && command.front() == u'"' &&
      command.back() == u'"') {
    command = command.substr(1, command.size() - 2);
  }
  const std::size_t slash = command.find_last_of(u"\\/");
  std::u16string file =
      slash == std::u16string::npos ? command : command.substr(slash + 1);
  LowerAsciiLetters(file);
  return file == u"velmora.exe";
}

// Whether the registered task hibernates: yes or no when it runs
// Velmora.exe, unknown when the Task Scheduler did not tell its actions.
Choice Hibernates(const RegisteredTask& task) {
  for (const task::ExecAction& action : task.actions) {
    if (NamesVelmora(action.command)) {
      return ParseHibernateOption(action.arguments) ? Choice::kYes
                                                    : Choice::kNo;
    }
  }
  return Choice::kUnknown;
}

// -h or not: as given on the command line; else, for an upgrade, as the
// task it replaces (an administrator may have changed it since), else as
// the last installation remembered it; a first installation sleeps unless
// told otherwise.
bool HibernateFor(const TaskPlan& plan, const RegisteredTask* existing) {
  Choice choice = plan.hibernate;
  if (choice == Choice::kUnknown && plan.change == Change::kUpgrade &&
      existing != nullptr) {
    choice = Hibernates(*existing);
  }
  if (choice == Choice::kUnknown && plan.change != Change::kRegister) {
    choice = plan.last_hibernate;
  }
  return choice == Choice::kYes;
}

std::u16string SavedCopy(std::u16string_view run, const RegisteredTask* task) {
  std::u16string text(run);
  text += u"\n";
  if (task == nullptr) return text + std::u16string(kAbsent);
  text += task->system_account ? kSystemCopy : kOtherCopy;
  return text + u"\n" + task->xml;
}

void Remember(SetupHost& host, std::u16string_view name, bool value) {
  const HostResult written = host.WriteValue(name, value ? u"1" : u"0");
  if (written.failed()) {
    Say(host, "could not remember " + Utf8(name) +
                  " for a repair or an "
                  "upgrade (" +
                  written.reason + ")");
  }
}

std::string Described(const task::ExecAction& action) {
  return Utf8(action.command) +
         (action.arguments.empty() ? "" : " " + Utf8(action.arguments));
}

bool DeleteOwnTask(const TaskPlan& plan, SetupHost& host) {
  RegisteredTask existing;
  const HostResult read = host.ReadTask(task::kTaskName, &existing);
  const std::string by_hand =
      "; delete it with: schtasks /Delete /TN Velmora /F";
  if (read.missing()) {
    Say(host, "there is no task " + TaskPath() + " to delete");
  } else if (read.failed()) {
    Say(host, "could not read the task " + TaskPath() + " (" + read.reason +
                  "), so it is left" + by_hand);
  } else {
    const HostResult saved =
        host.WriteValue(kSavedTaskValue, SavedCopy(plan.run, &existing));
    if (saved.failed()) {
      Say(host,
          "could not save the task for a rollback (" + saved.reason + ")");
    }
    const HostResult deleted = host.DeleteTask(task::kTaskName);
    if (deleted.failed()) {
      Say(host, "the Task Scheduler did not delete the task " + TaskPath() +
                    ": " + deleted.reason + by_hand);
    } else {
      Say(host, "deleted the task " + TaskPath());
    }
  }
  for (const std::u16string_view name : {kHibernateValue, kNoTaskValue}) {
    host.DeleteValue(name);
  }
  return true;
}

}  // namespace

bool ApplyTaskPlan(const TaskPlan& plan, SetupHost& host) {
  if (plan.change == Change::kLeave) {
    Say(host, "the task " + TaskPath() + " is left to the newer version");
    return true;
  }
  if (plan.change == Change::kDelete) return DeleteOwnTask(plan, host);
  const std::u16string folder = WithoutFinalBackslash(plan.folder);
  if (!FolderIsSafe(folder, host)) return false;
  if (plan.change == Change::kNoTask) {
    Say(host, "NOTASK=1: the package makes no task, and leaves any task " +
                  TaskPath() + " as it is");
    Remember(host, kNoTaskValue, true);
    return true;
  }
  RegisteredTask existing;
  const HostResult read = host.ReadTask(task::kTaskName, &existing);
  if (read.failed()) {
    Say(host, "could not read the task " + TaskPath() + ": " + read.reason);
    host.ReportError(
        "Velmora's task could not be read from the Task "
        "Scheduler: " +
        read.reason);
    return false;
  }
  const bool exists = read.ok();
  // A repair leaves a task that is there, unless told to change it: HIBERNATE
  // given on its command line is how a fleet switches to hibernation.
  if (plan.change == Change::kRepair && exists &&
      plan.hibernate == Choice::kUnknown) {
    Say(host, "the task " + TaskPath() + " is there, and left as it is");
    return true;
  }
  if (plan.change == Change::kUpgrade && !exists && plan.task != Choice::kYes) {
    // The older version did not record NOTASK: a missing task may be one
    // it was told not to make.
    Say(host, "there is no task " + TaskPath() +
                  ", and the version replaced did not record whether it had "
                  "one: none is made (to have one: msiexec /i with "
                  "REINSTALL=ALL NOTASK=0)");
    Remember(host, kNoTaskValue, true);
    return true;
  }
  const bool hibernate = HibernateFor(plan, exists ? &existing : nullptr);
  const task::ExecAction run = task::VelmoraAction(folder, hibernate);
  const std::u16string xml =
      task::TaskXml(task::VelmoraTask(task::TaskAccount::kSystem, {run}));
  const HostResult saved = host.WriteValue(
      kSavedTaskValue, SavedCopy(plan.run, exists ? &existing : nullptr));
  if (saved.failed()) {
    Say(host,
        "could not save the task as it is for a rollback: " + saved.reason);
    host.ReportError(
        "Velmora's installation could not save its task for a "
        "rollback: " +
        saved.reason);
    return false;
  }
  const HostResult registered = host.RegisterTask(task::kTaskName, xml, true);
  if (registered.failed()) {
    Say(host, "the Task Scheduler refused the task " + TaskPath() + ": " +
                  registered.reason);
    host.ReportError("The Task Scheduler refused Velmora's task: " +
                     registered.reason);
    return false;
  }
  Say(host, std::string(exists ? "replaced" : "registered") + " the task " +
                TaskPath() + ": " + Described(run) +
                " as SYSTEM when the computer goes idle, and every 10 "
                "minutes while it stays idle");
  Remember(host, kHibernateValue, hibernate);
  Remember(host, kNoTaskValue, false);
  return true;
}

void RestoreTask(std::u16string_view run, SetupHost& host) {
  std::u16string saved;
  const HostResult read = host.ReadValue(kSavedTaskValue, &saved);
  if (read.missing()) return;  // nothing was changed
  if (read.failed()) {
    Say(host, "could not read the saved task: " + read.reason);
    return;
  }
  const std::size_t first = saved.find(u'\n');
  if (first == std::u16string::npos || saved.substr(0, first) != run) {
    Say(host, "the saved task belongs to another installation: left as it is");
    return;
  }
  const std::u16string rest = saved.substr(first + 1);
  if (rest == kAbsent) {
    const HostResult deleted = host.DeleteTask(task::kTaskName);
    Say(host, deleted.failed()
                  ? "could not delete the task " + TaskPath() +
                        " registered before the rollback: " + deleted.reason
                  : "deleted the task " + TaskPath() + ", as before");
  } else {
    const std::size_t second = rest.find(u'\n');
    const bool system = rest.substr(0, second) == kSystemCopy;
    const std::u16string xml =
        second == std::u16string::npos ? u"" : rest.substr(second + 1);
    const HostResult put = host.RegisterTask(task::kTaskName, xml, system);
    Say(host, put.failed() ? "could not put the task " + TaskPath() +
                                 " back as it was: " + put.reason
                           : "put the task " + TaskPath() + " back as it was");
  }
  host.DeleteValue(kSavedTaskValue);
}

void ForgetSavedTask(std::u16string_view run, SetupHost& host) {
  std::u16string saved;
  if (host.ReadValue(kSavedTaskValue, &saved).ok() &&
      saved.substr(0, saved.find(u'\n')) == run) {
    host.DeleteValue(kSavedTaskValue);
  }
}

}  // namespace velmora::setup
