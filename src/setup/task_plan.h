// What an installation does with Velmora's task, decided from Windows
// Installer's properties before anything changes (the immediate custom
// action), and handed as text to the action that does it as SYSTEM (the
// deferred one, through CustomActionData).
#ifndef VELMORA_SETUP_TASK_PLAN_H_
#define VELMORA_SETUP_TASK_PLAN_H_

#include <optional>
#include <string>
#include <string_view>

namespace velmora::setup {

// An option as given on the command line, remembered from the last
// installation, or neither.
enum class Choice { kUnknown, kYes, kNo };

enum class Change {
  kLeave,     // a newer version replaces this one: nothing changes
  kNoTask,    // NOTASK=1: the package makes no task
  kRegister,  // a first installation: registers it, replacing one by hand
  kRepair,    // a repair: registers it again when it is missing, or with
              // the HIBERNATE given
  kUpgrade,   // a newer version: brings the task to this definition
  kDelete,    // an uninstallation: deletes it
};

// The properties the plan is made from, as Windows Installer gives them
// (empty when not set).
struct SetupProperties {
  std::u16string install_dir;     // INSTALLDIR
  std::u16string hibernate;       // HIBERNATE, from the command line
  std::u16string no_task;         // NOTASK, from the command line
  std::u16string last_hibernate;  // remembered by the last installation
  std::u16string last_no_task;    // remembered by the last installation
  std::u16string installed;       // Installed: this product is installed
  std::u16string upgrading;       // WIX_UPGRADE_DETECTED: replaces an older
  std::u16string remove;          // REMOVE
  std::u16string removed_by;      // UPGRADINGPRODUCTCODE: a newer one replaces
                                  // this one
};

struct TaskPlan {
  Change change = Change::kLeave;
  // The installation folder, as INSTALLDIR gives it.
  std::u16string folder;
  // Hibernate instead of sleep (-h), as given on the command line, and as
  // the last installation remembered it. Neither given: an upgrade keeps
  // what the registered task does, else what was remembered; a repair what
  // was remembered; a first installation sleeps.
  Choice hibernate = Choice::kUnknown;
  Choice last_hibernate = Choice::kUnknown;
  // Whether there should be a task at all; kUnknown only on an upgrade from
  // a version that did not remember it.
  Choice task = Choice::kUnknown;
  // Tells this installation's saved copy of the task from a stale one.
  std::u16string run;
  // Why, for the log.
  std::string reason;
  bool operator==(const TaskPlan&) const = default;
};

// "1" is yes and any other value no; an empty `given` leaves the choice to
// `last`, and an empty `last` to nobody.
Choice ChoiceOf(std::u16string_view given, std::u16string_view last);

// The plan for an installation with `properties`, its run named `run`.
TaskPlan PlanTask(const SetupProperties& properties, std::u16string run);

// The plan as CustomActionData, and back; nullopt for text that is not one.
// The folder comes last, whole, since a folder's name may hold any
// separator.
std::u16string EncodePlan(const TaskPlan& plan);
std::optional<TaskPlan> DecodePlan(std::u16string_view text);

}  // namespace velmora::setup

#endif  // VELMORA_SETUP_TASK_PLAN_H_
