#include "tools/check/history/event_log.h"

#include <algorithm>
#include <cctype>

namespace velmora::check {
namespace {

// Two records of one wake lie this close together at most.
constexpr std::uint64_t kSameWakeUsec = 10ULL * 60 * 1000000;

std::string Field(const RecordEntry& e, const char* name) {
  const auto found = e.fields.find(name);
  return found == e.fields.end() ? std::string() : found->second;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

bool Is(const RecordEntry& e, const char* provider, const char* id) {
  return Field(e, "Provider") == provider && Field(e, "EventID") == id;
}

// "C:\Program Files\Velmora\Velmora.exe" and "Velmora.exe" are Velmora.
std::string Caller(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::string base =
      Lower(slash == std::string::npos ? name : name.substr(slash + 1));
  return base == "velmora.exe" ? "velmora" : name;
}

HistoryEvent Base(const RecordEntry& e, EventKind kind) {
  HistoryEvent event;
  event.usec = e.usec;
  event.boot = e.boot;
  event.kind = kind;
  event.message = Field(e, "Message");
  return event;
}

constexpr char kPower[] = "Microsoft-Windows-Kernel-Power";
constexpr char kTroubleshooter[] = "Microsoft-Windows-Power-Troubleshooter";
constexpr char kScheduler[] = "Microsoft-Windows-TaskScheduler";

}  // namespace

std::vector<HistoryEvent> EventLogEvents(
    const std::vector<RecordEntry>& entries, const std::string& task) {
  std::vector<HistoryEvent> events;
  std::vector<std::uint64_t> sourced_wakes;
  for (const RecordEntry& e : entries) {
    if (Is(e, kTroubleshooter, "1")) sourced_wakes.push_back(e.usec);
  }
  auto recorded_with_source = [&](std::uint64_t at) {
    return std::any_of(sourced_wakes.begin(), sourced_wakes.end(),
                       [&](std::uint64_t w) {
                         return (w > at ? w - at : at - w) <= kSameWakeUsec;
                       });
  };
  for (const RecordEntry& e : entries) {
    if (Is(e, kScheduler, "100")) {
      if (Lower(Field(e, "TaskName")) == Lower(task)) {
        events.push_back(Base(e, EventKind::kServiceStart));
      }
    } else if (Is(e, kPower, "187")) {
      HistoryEvent request = Base(e, EventKind::kRequest);
      request.caller = Caller(Field(e, "ApiCallerName"));
      request.hibernate = Field(e, "TargetState") == "5";
      events.push_back(std::move(request));
    } else if (Is(e, kPower, "42")) {
      HistoryEvent sleep = Base(e, EventKind::kSleep);
      sleep.state = Field(e, "TargetState") == "5" ? "hibernate" : "sleep";
      events.push_back(std::move(sleep));
    } else if (Is(e, kTroubleshooter, "1")) {
      HistoryEvent wake = Base(e, EventKind::kWake);
      wake.wake_source = Field(e, "WakeSourceText");
      events.push_back(std::move(wake));
    } else if (Is(e, kPower, "107") && !recorded_with_source(e.usec)) {
      events.push_back(Base(e, EventKind::kWake));
    }
  }
  return events;
}

}  // namespace velmora::check
