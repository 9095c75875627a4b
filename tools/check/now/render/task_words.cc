#include "tools/check/now/render/task_words.h"

#include <cstdio>

#include "idle/time_span.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check {
namespace {

using idle::FormatDuration;

constexpr std::uint64_t kSecondUsec = 1000000;

// "2026-12-14T22:00:00" as "22:00", and its date as "2026-12-14"; the text
// as given when it is shorter than a date and a time.
std::string ClockOf(const std::string& start) {
  return start.size() >= 16 ? start.substr(11, 5) : start;
}
std::string DateOf(const std::string& start) { return start.substr(0, 10); }

// ", then every 15 min" for a trigger that repeats.
std::string Repeats(const TaskTrigger& trigger) {
  if (trigger.repetition.empty()) return "";
  const std::optional<std::uint64_t> every = ParseTaskSpan(trigger.repetition);
  return ", then every " +
         (every ? FormatDuration(*every) : "\"" + trigger.repetition + "\"");
}

std::string Hex(std::uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// What a last result means, for the results a Velmora task meets.
struct ResultWords {
  std::uint32_t code;
  const char* text;
};
constexpr ResultWords kResults[] = {
    {0x80070002, "the program was not found"},
    {0x80070003, "the program's folder was not found"},
    {0x80070005, "access was denied"},
    {0x800710E0,
     "Windows refused to start it (the account could not sign in, or the "
     "task's conditions were not met)"},
    {0x8004131F, "an instance was already running"},
    {0x00041306, "the task was stopped"},
    {0xC000013A, "the program was ended before it finished"},
};

}  // namespace

const char* NameOf(TaskTriggerKind value) {
  switch (value) {
    case TaskTriggerKind::kOther:
      return "other";
    case TaskTriggerKind::kIdle:
      return "idle";
    case TaskTriggerKind::kTime:
      return "time";
    case TaskTriggerKind::kDaily:
      return "daily";
    case TaskTriggerKind::kWeekly:
      return "weekly";
    case TaskTriggerKind::kMonthly:
      return "monthly";
    case TaskTriggerKind::kBoot:
      return "boot";
    case TaskTriggerKind::kLogon:
      return "logon";
    case TaskTriggerKind::kRegistration:
      return "registration";
    case TaskTriggerKind::kEvent:
      return "event";
    case TaskTriggerKind::kSessionState:
      return "session_state";
  }
  return "other";
}

const char* NameOf(TaskLogon value) {
  switch (value) {
    case TaskLogon::kUnknown:
      return "unknown";
    case TaskLogon::kServiceAccount:
      return "service_account";
    case TaskLogon::kInteractive:
      return "interactive";
    case TaskLogon::kPassword:
      return "password";
    case TaskLogon::kS4u:
      return "s4u";
    case TaskLogon::kGroup:
      return "group";
  }
  return "unknown";
}

const char* NameOf(TaskState value) {
  switch (value) {
    case TaskState::kUnknown:
      return "unknown";
    case TaskState::kDisabled:
      return "disabled";
    case TaskState::kQueued:
      return "queued";
    case TaskState::kReady:
      return "ready";
    case TaskState::kRunning:
      return "running";
  }
  return "unknown";
}

std::optional<std::uint64_t> ParseTaskSpan(std::string_view text) {
  if (!text.starts_with('P') || text.size() < 3) return std::nullopt;
  text.remove_prefix(1);
  std::uint64_t total = 0;
  bool in_time = false, any = false;
  while (!text.empty()) {
    if (text.front() == 'T') {
      if (in_time) return std::nullopt;
      in_time = true;
      text.remove_prefix(1);
      continue;
    }
    std::uint64_t n = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' &&
           digits < 9) {
      n = n * 10 + static_cast<std::uint64_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits == text.size()) return std::nullopt;
    const char unit = text[digits];
    std::uint64_t seconds = 0;
    if (!in_time && unit == 'D') {
      seconds = 86400;
    } else if (in_time && unit == 'H') {
      seconds = 3600;
    } else if (in_time && unit == 'M') {
      seconds = 60;
    } else if (in_time && unit == 'S') {
      seconds = 1;
    } else {
      return std::nullopt;  // years and months have no fixed length
    }
    total += n * seconds * kSecondUsec;
    any = true;
    text.remove_prefix(digits + 1);
  }
  if (!any) return std::nullopt;
  return total;
}

std::string TriggerText(const TaskTrigger& trigger) {
  std::string text;
  switch (trigger.kind) {
    case TaskTriggerKind::kIdle:
      text =
          "each time Windows finds the computer idle: about 4 minutes "
          "without input on Windows 8 and later";
      break;
    case TaskTriggerKind::kTime:
      text = "once, on " + DateOf(trigger.start) + " at " +
             ClockOf(trigger.start) + Repeats(trigger);
      break;
    case TaskTriggerKind::kDaily:
      text = (trigger.days_interval > 1
                  ? "every " + Number(trigger.days_interval) + " days"
                  : std::string("every day")) +
             " at " + ClockOf(trigger.start) + Repeats(trigger);
      break;
    case TaskTriggerKind::kWeekly:
      text = "on chosen days of the week at " + ClockOf(trigger.start) +
             Repeats(trigger);
      break;
    case TaskTriggerKind::kMonthly:
      text = "on chosen days of the month at " + ClockOf(trigger.start) +
             Repeats(trigger);
      break;
    case TaskTriggerKind::kBoot:
      text = "when Windows starts";
      break;
    case TaskTriggerKind::kLogon:
      text = "when a user signs in";
      break;
    case TaskTriggerKind::kRegistration:
      text = "when the task is created or changed";
      break;
    case TaskTriggerKind::kEvent:
      text = "when a chosen event is logged";
      break;
    case TaskTriggerKind::kSessionState:
      text = "when a session connects, disconnects, locks or unlocks";
      break;
    case TaskTriggerKind::kOther:
      text = "a trigger velmora-check cannot describe";
      break;
  }
  return trigger.enabled ? text : text + " (disabled)";
}

std::string IdleConditionText(const ScheduledTask& task) {
  if (!task.run_only_if_idle)
    return "none: it starts whether or not anyone "
           "is using the computer";
  std::string text = "it starts only while Windows finds the computer idle";
  if (const auto wait = ParseTaskSpan(task.idle_wait_timeout)) {
    text += ", and waits up to " + FormatDuration(*wait) + " for that";
  }
  if (const auto duration = ParseTaskSpan(task.idle_duration)) {
    text += "; the idle time it sets (" + FormatDuration(*duration) +
            ") is not used by Windows 8 and later";
  }
  if (task.stop_on_idle_end) {
    text += "; it is stopped when the computer is in use again";
  }
  return text;
}

std::string BatteryText(const ScheduledTask& task) {
  if (task.disallow_start_on_batteries) {
    return std::string(
               "it never starts on battery power (\"Start the task only if "
               "the computer is on AC power\")") +
           (task.stop_if_going_on_batteries
                ? ", and is stopped when the computer switches to battery"
                : "");
  }
  return task.stop_if_going_on_batteries
             ? "it starts on battery power too, but is stopped when the "
               "computer switches to battery"
             : "it starts on battery power too";
}

std::string AccountText(const ScheduledTask& task) {
  if (task.system_account) {
    return "SYSTEM: Velmora sees every process, and the task runs whether "
           "or not anyone is signed in";
  }
  const std::string who = task.account.empty()
                              ? std::string("the account that registered it")
                              : U8(task.account);
  std::string text = who;
  switch (task.logon) {
    case TaskLogon::kInteractive:
      text += ", only while that user is signed in";
      break;
    case TaskLogon::kPassword:
    case TaskLogon::kS4u:
      text += ", whether or not that user is signed in";
      break;
    case TaskLogon::kGroup:
      text += " (a group: whoever of it is signed in)";
      break;
    default:
      break;
  }
  if (task.highest_run_level) {
    return text +
           ", with highest privileges: elevated when the account is an "
           "administrator, so Velmora sees the programs of other accounts "
           "too";
  }
  return text +
         ", without elevation: Velmora sees only that account's own "
         "programs, not those of other accounts, of services or run "
         "elevated";
}

std::string LastRunText(const ScheduledTask& task, std::uint64_t now_usec) {
  if (task.last_result == kTaskHasNotRun) return "never";
  std::string text = task.last_run_usec == 0
                         ? std::string("at a time Windows did not give")
                         : RelativeTime(task.last_run_usec, now_usec);
  if (task.last_result == kTaskRunning) return text + ", running now";
  if (task.last_result == 0) return text + ", result 0: it ran";
  text += ", result " + (task.last_result < 0x10000 ? Number(task.last_result)
                                                    : Hex(task.last_result));
  for (const ResultWords& words : kResults) {
    if (words.code == task.last_result) return text + ": " + words.text;
  }
  return text +
         ": Velmora itself always ends with 0, so Windows could not start it "
         "or it was stopped";
}

std::string SleepStateText(const PowerStates& states) {
  if (states.s3 || states.s2 || states.s1) {
    std::string text = states.s3 ? "S3" : states.s2 ? "S2" : "S1";
    text += ": Velmora's request puts the computer to sleep";
    if (states.modern_standby) text += " (it also has Modern Standby)";
    return text;
  }
  if (states.modern_standby) {
    return "Modern Standby (S0 low power idle) and no S3 sleep: a program's "
           "request for sleep fails or does nothing here; Windows enters "
           "standby on its own (the power button, the lid, its sleep "
           "timeout), and \"powercfg /a\" lists the states";
  }
  return "none of S1 to S3, and no Modern Standby: this computer cannot "
         "sleep (\"powercfg /a\" says why)";
}

std::string HibernationText(const PowerStates& states) {
  if (!states.s4) return "not supported by this computer";
  if (!states.hiber_file) {
    return "switched off: \"powercfg /h on\", from an elevated prompt, "
           "switches it on";
  }
  return "available";
}

std::string SleepTimesText(const PowerStates& states) {
  if (!states.times_known) return "could not be read";
  auto when = [&](std::uint64_t usec) {
    return usec == 0 ? std::string("not since Windows started")
                     : RelativeTime(usec, states.now_usec);
  };
  return "last sleep " + when(states.last_sleep_usec) + ", last wake " +
         when(states.last_wake_usec);
}

std::string CannotSuspendText(const PowerStates& states, bool hibernate) {
  if (hibernate) {
    return states.s4 ? "hibernation is switched off (powercfg /h on)"
                     : "this computer cannot hibernate";
  }
  return states.modern_standby
             ? "this computer has Modern Standby and no S3 sleep, so the "
               "request fails or does nothing"
             : "this computer has no sleep state";
}

const char* SleepStateName(const PowerStates& states) {
  if (states.s3) return "s3";
  if (states.s2) return "s2";
  if (states.s1) return "s1";
  return states.modern_standby ? "modern_standby" : "none";
}

const char* HibernationName(const PowerStates& states) {
  if (!states.s4) return "unsupported";
  return states.hiber_file ? "available" : "off";
}

}  // namespace velmora::check
