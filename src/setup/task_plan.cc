#include "setup/task_plan.h"

#include <utility>

namespace velmora::setup {
namespace {

constexpr std::u16string_view kFolderKey = u"folder=";

std::u16string_view ChangeName(Change change) {
  switch (change) {
    case Change::kRegister:
      return u"register";
    case Change::kRepair:
      return u"repair";
    case Change::kUpgrade:
      return u"upgrade";
    case Change::kDelete:
      return u"delete";
    case Change::kNoTask:
      return u"notask";
    case Change::kLeave:
      break;
  }
  return u"leave";
}

std::u16string_view ChoiceName(Choice choice) {
  return choice == Choice::kYes  ? u"yes"
         : choice == Choice::kNo ? u"no"
                                 : u"unknown";
}

std::optional<Change> ChangeNamed(std::u16string_view name) {
  for (const Change change :
       {Change::kLeave, Change::kNoTask, Change::kRegister, Change::kRepair,
        Change::kUpgrade, Change::kDelete}) {
    if (ChangeName(change) == name) return change;
  }
  return std::nullopt;
}

std::optional<Choice> ChoiceNamed(std::u16string_view name) {
  for (const Choice choice : {Choice::kUnknown, Choice::kYes, Choice::kNo}) {
    if (ChoiceName(choice) == name) return choice;
  }
  return std::nullopt;
}

// Takes "key=value;" off the front of `text` into `value`.
bool TakeField(std::u16string_view& text, std::u16string_view key,
               std::u16string_view& value) {
  if (text.substr(0, key.size()) != key || text.substr(key.size(), 1) != u"=") {
    return false;
  }
  const std::size_t end = text.find(u';');
  if (end == std::u16string_view::npos) return false;
  value = text.substr(key.size() + 1, end - key.size() - 1);
  text.remove_prefix(end + 1);
  return true;
}

}  // namespace

Choice ChoiceOf(std::u16string_view given, std::u16string_view last) {
  const std::u16string_view value = given.empty() ? last : given;
  if (value.empty()) return Choice::kUnknown;
  return value == u"1" ? Choice::kYes : Choice::kNo;
}

TaskPlan PlanTask(const SetupProperties& properties, std::u16string run) {
  TaskPlan plan;
  plan.folder = properties.install_dir;
  plan.run = std::move(run);
  plan.hibernate = ChoiceOf(properties.hibernate, u"");
  plan.last_hibernate = ChoiceOf(u"", properties.last_hibernate);
  const Choice no_task = ChoiceOf(properties.no_task, properties.last_no_task);
  plan.task = no_task == Choice::kYes  ? Choice::kNo
              : no_task == Choice::kNo ? Choice::kYes
                                       : Choice::kUnknown;
  if (properties.remove == u"ALL") {
    // Windows tells the older version's removal that an upgrade runs it:
    // the newer version then finds the task and brings it up to date.
    if (!properties.removed_by.empty()) {
      plan.reason = "removed by a newer version, which keeps the task";
    } else {
      plan.change = Change::kDelete;
      plan.reason = "uninstallation: the task goes with the programs";
    }
    return plan;
  }
  if (plan.task == Choice::kNo) {
    plan.change = Change::kNoTask;
    plan.reason = "NOTASK=1: no task of the package's own";
    return plan;
  }
  if (!properties.installed.empty()) {
    plan.change = Change::kRepair;
    plan.reason = "repair: the task is registered again if it is missing";
  } else if (!properties.upgrading.empty()) {
    plan.change = Change::kUpgrade;
    plan.reason = "upgrade: the task is brought to this version's definition";
    return plan;  // an older version may not have said whether it had one
  } else {
    plan.change = Change::kRegister;
    plan.reason = "first installation";
  }
  plan.task = Choice::kYes;
  return plan;
}

std::u16string EncodePlan(const TaskPlan& plan) {
  std::u16string text = u"change=";
  text += ChangeName(plan.change);
  text += u";hibernate=";
  text += ChoiceName(plan.hibernate);
  text += u";last_hibernate=";
  text += ChoiceName(plan.last_hibernate);
  text += u";task=";
  text += ChoiceName(plan.task);
  text += u";run=" + plan.run + u";";
  text += kFolderKey;
  text += plan.folder;
  return text;
}

std::optional<TaskPlan> DecodePlan(std::u16string_view text) {
  std::u16string_view change, hibernate, last_hibernate, task, run;
  if (!TakeField(text, u"change", change) ||
      !TakeField(text, u"hibernate", hibernate) ||
      !TakeField(text, u"last_hibernate", last_hibernate) ||
      !TakeField(text, u"task", task) || !TakeField(text, u"run", run) ||
      text.substr(0, kFolderKey.size()) != kFolderKey) {
    return std::nullopt;
  }
  const auto change_value = ChangeNamed(change);
  const auto hibernate_value = ChoiceNamed(hibernate);
  const auto last_hibernate_value = ChoiceNamed(last_hibernate);
  const auto task_value = ChoiceNamed(task);
  if (!change_value || !hibernate_value || !last_hibernate_value ||
      !task_value) {
    return std::nullopt;
  }
  TaskPlan plan;
  plan.change = *change_value;
  plan.hibernate = *hibernate_value;
  plan.last_hibernate = *last_hibernate_value;
  plan.task = *task_value;
  plan.run = std::u16string(run);
  plan.folder = std::u16string(text.substr(kFolderKey.size()));
  return plan;
}

}  // namespace velmora::setup
