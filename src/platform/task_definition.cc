#include "platform/task_definition.h"

#include <utility>

namespace velmora::task {
namespace {

constexpr std::u16string_view kDescription =
    u"Puts the computer to sleep when it is idle, unless a program listed in "
    u"Velmora.ini is running.";

std::u16string Widened(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Text content escaped for XML; a folder may hold "&".
std::u16string Escaped(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Writes the elements at one indentation, each on its own line.
class XmlLines {
 public:
  void Open(std::string_view tag, std::string_view attributes = {}) {
    Line(std::string("<") + std::string(tag) +
         (attributes.empty() ? "" : " " + std::string(attributes)) + ">");
    ++depth_;
  }
  void Close(std::string_view tag) {
    --depth_;
    Line("</" + std::string(tag) + ">");
  }
  void Element(std::string_view tag, std::u16string_view text) {
    Indent();
    out_ += u"<" + Widened(tag) + u">" + Escaped(text) + u"</" + Widened(tag) +
            u">\r\n";
  }
  void Element(std::string_view tag, std::string_view text) {
    Element(tag, Widened(text));
  }
  void Flag(std::string_view tag, bool value) {
    Element(tag, value ? std::string_view("true") : std::string_view("false"));
  }
  void Line(const std::string& ascii) {
    Indent();
    out_ += Widened(ascii) + u"\r\n";
  }
  std::u16string Take() { return std::move(out_); }

 private:
  void Indent() { out_.append(static_cast<std::size_t>(depth_) * 2, u' '); }

  std::u16string out_;
  int depth_ = 0;
};

// triggerBaseType's children, in the order of its sequence.
void WriteTrigger(XmlLines& xml, const Trigger& trigger) {
  const char* tag =
      trigger.kind == TriggerKind::kIdle ? "IdleTrigger" : "TimeTrigger";
  xml.Open(tag);
  xml.Flag("Enabled", trigger.enabled);
  if (!trigger.start_boundary.empty()) {
    xml.Element("StartBoundary", trigger.start_boundary);
  }
  if (!trigger.repetition_interval.empty()) {
    xml.Open("Repetition");
    xml.Element("Interval", trigger.repetition_interval);
    if (!trigger.repetition_duration.empty()) {
      xml.Element("Duration", trigger.repetition_duration);
    }
    xml.Flag("StopAtDurationEnd", false);
    xml.Close("Repetition");
  }
  xml.Close(tag);
}

void WritePrincipal(XmlLines& xml, TaskAccount account) {
  xml.Open("Principals");
  xml.Open("Principal", "id=\"Author\"");
  if (account == TaskAccount::kSystem) {
    xml.Element("UserId", "S-1-5-18");
    xml.Element("RunLevel", "HighestAvailable");
  } else {
    xml.Element("LogonType", "InteractiveToken");
    xml.Element("RunLevel", "LeastPrivilege");
  }
  xml.Close("Principal");
  xml.Close("Principals");
}

void WriteSettings(XmlLines& xml, const TaskDefinition& task) {
  xml.Open("Settings");
  xml.Element("MultipleInstancesPolicy", task.multiple_instances);
  xml.Flag("DisallowStartIfOnBatteries", task.disallow_start_if_on_batteries);
  xml.Flag("StopIfGoingOnBatteries", task.stop_if_going_on_batteries);
  xml.Flag("AllowHardTerminate", true);
  xml.Flag("StartWhenAvailable", task.start_when_available);
  xml.Flag("RunOnlyIfNetworkAvailable", false);
  xml.Open("IdleSettings");
  xml.Element("Duration", task.idle.duration);
  xml.Element("WaitTimeout", task.idle.wait_timeout);
  xml.Flag("StopOnIdleEnd", task.idle.stop_on_idle_end);
  xml.Flag("RestartOnIdle", task.idle.restart_on_idle);
  xml.Close("IdleSettings");
  xml.Flag("AllowStartOnDemand", true);
  xml.Flag("Enabled", true);
  xml.Flag("Hidden", false);
  xml.Flag("RunOnlyIfIdle", task.run_only_if_idle);
  xml.Flag("WakeToRun", task.wake_to_run);
  xml.Element("ExecutionTimeLimit", task.execution_time_limit);
  xml.Element("Priority", std::to_string(task.priority));
  xml.Close("Settings");
}

// Reads the digits before `unit` at `at`, adding `scale` times them to
// `total`; false when there are none or they overflow.
bool TakePart(std::string_view text, std::size_t& at, char unit,
              std::uint64_t scale, std::uint64_t& total, bool& any) {
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == text.size() || text[end] != unit) return true;  // not this part
  if (end == at || end - at > 9) return false;
  std::uint64_t value = 0;
  for (std::size_t i = at; i < end; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  total += value * scale;
  at = end + 1;
  any = true;
  return true;
}

}  // namespace

ExecAction VelmoraAction(std::u16string_view folder, bool hibernate) {
  while (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  ExecAction action;
  action.command = u"\"" + std::u16string(folder) + u"\\Velmora.exe\"";
  if (hibernate) action.arguments = u"-h";
  return action;
}

TaskDefinition VelmoraTask(TaskAccount account,
                           std::vector<ExecAction> actions) {
  TaskDefinition task;
  task.description = std::u16string(kDescription);
  task.account = account;
  // Idle trigger: the first run as soon as Windows finds the computer idle.
  // Time trigger: every kCadence after that; the idle condition below holds
  // back each start while someone uses the computer, so that a program that
  // kept it awake when it went idle no longer does once it ends.
  task.triggers = {
      Trigger{TriggerKind::kIdle, true, "", "", ""},
      Trigger{TriggerKind::kTime, true, std::string(kCadenceStart),
              std::string(kCadence), ""},
  };
  task.run_only_if_idle = true;
  // What "schtasks /I 20" sets, for the Windows versions that still read it.
  task.idle = IdleSettings{"PT20M", "PT1H", false, false};
  // Sleeping saves the most on battery power.
  task.disallow_start_if_on_batteries = false;
  task.stop_if_going_on_batteries = false;
  // A run lasts seconds; a start while one runs is dropped, never queued.
  task.multiple_instances = "IgnoreNew";
  // Never a start for a period missed while asleep, nor a wake to run.
  task.start_when_available = false;
  task.wake_to_run = false;
  task.execution_time_limit = "PT5M";
  task.priority = 7;
  task.actions = std::move(actions);
  return task;
}

std::u16string TaskXml(const TaskDefinition& task) {
  XmlLines xml;
  xml.Line("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
  xml.Open("Task",
           "version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"");
  xml.Open("RegistrationInfo");
  xml.Element("Description", task.description);
  xml.Close("RegistrationInfo");
  xml.Open("Triggers");
  for (const Trigger& trigger : task.triggers) WriteTrigger(xml, trigger);
  xml.Close("Triggers");
  WritePrincipal(xml, task.account);
  WriteSettings(xml, task);
  xml.Open("Actions", "Context=\"Author\"");
  for (const ExecAction& action : task.actions) {
    xml.Open("Exec");
    xml.Element("Command", action.command);
    if (!action.arguments.empty()) xml.Element("Arguments", action.arguments);
    xml.Close("Exec");
  }
  xml.Close("Actions");
  xml.Close("Task");
  return xml.Take();
}

std::optional<std::uint64_t> DurationSeconds(std::string_view duration) {
  if (duration.size() < 2 || duration[0] != 'P') return std::nullopt;
  std::size_t at = 1;
  std::uint64_t total = 0;
  bool any = false;
  if (!TakePart(duration, at, 'D', 86400, total, any)) return std::nullopt;
  if (at < duration.size()) {
    if (duration[at] != 'T' || at + 1 == duration.size()) return std::nullopt;
    ++at;
    for (const auto& [unit, scale] :
         {std::pair{'H', 3600}, std::pair{'M', 60}, std::pair{'S', 1}}) {
      if (!TakePart(duration, at, unit, static_cast<std::uint64_t>(scale),
                    total, any)) {
        return std::nullopt;
      }
    }
  }
  if (at != duration.size() || !any) return std::nullopt;
  return total;
}

bool HasCadence(const std::vector<Trigger>& triggers, bool run_only_if_idle) {
  if (!run_only_if_idle) return false;
  const std::uint64_t cadence = *DurationSeconds(kCadence);
  for (const Trigger& trigger : triggers) {
    const auto interval = DurationSeconds(trigger.repetition_interval);
    if (trigger.enabled && interval && *interval > 0 && *interval <= cadence &&
        trigger.repetition_duration.empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace velmora::task
