// Carries out a TaskPlan as SYSTEM, and undoes it when the installation
// rolls back: the deferred, rollback and commit custom actions, over
// SetupHost. Everything they do, and every failure with the system's own
// words, goes into the installation's log.
#ifndef VELMORA_SETUP_TASK_SETUP_H_
#define VELMORA_SETUP_TASK_SETUP_H_

#include <string_view>

#include "platform/setup_host.h"
#include "setup/task_plan.h"

namespace velmora::setup {

// The values kept in HKLM\SOFTWARE\Velmora beside the MSI's InstallDir.
inline constexpr std::u16string_view kHibernateValue = u"Hibernate";
inline constexpr std::u16string_view kNoTaskValue = u"NoTask";
// The task as this installation found it, until the installation ends.
inline constexpr std::u16string_view kSavedTaskValue = u"TaskBeforeSetup";

// Does what `plan` says: refuses an installation folder that someone other
// than administrators and SYSTEM could change (access::UntrustedWriters),
// saves the task as it finds it, then registers Velmora's task
// (task::VelmoraTask) or deletes it, and remembers HIBERNATE and NOTASK for
// the next repair or upgrade. False when the installation must fail: the
// folder is refused, or the task could not be registered (an uninstallation
// that cannot delete the task goes on, and says so).
bool ApplyTaskPlan(const TaskPlan& plan, SetupHost& host);

// Puts the task back as ApplyTaskPlan found it during the run `run`, and
// forgets the copy: the rollback action.
void RestoreTask(std::u16string_view run, SetupHost& host);

// Forgets the copy ApplyTaskPlan saved during the run `run`: the commit
// action, once the installation has succeeded.
void ForgetSavedTask(std::u16string_view run, SetupHost& host);

}  // namespace velmora::setup

#endif  // VELMORA_SETUP_TASK_SETUP_H_
