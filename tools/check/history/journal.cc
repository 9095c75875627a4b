#include "tools/check/history/journal.h"

#include <charconv>
#include <optional>

#include "platform/message_ids.h"

namespace velmora::check {
namespace {

std::string Field(const RecordEntry& e, const char* name) {
  const auto found = e.fields.find(name);
  return found == e.fields.end() ? std::string() : found->second;
}

std::optional<std::uint64_t> Number(const RecordEntry& e, const char* name) {
  const std::string text = Field(e, name);
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

HistoryEvent Base(const RecordEntry& e, EventKind kind) {
  HistoryEvent event;
  event.usec = e.usec;
  event.boot = e.boot;
  event.kind = kind;
  event.message = Field(e, "MESSAGE");
  return event;
}

HistoryEvent RunEvent(const RecordEntry& e) {
  HistoryEvent run = Base(e, EventKind::kRun);
  run.outcome = Field(e, "VELMORA_OUTCOME");
  run.program = Field(e, "VELMORA_PROGRAM");
  run.filter = Field(e, "VELMORA_FILTER");
  run.config = Field(e, "VELMORA_CONFIG");
  if (const auto line = Number(e, "VELMORA_LINE")) run.line = *line;
  run.line_text = Field(e, "VELMORA_LINE_TEXT");
  run.hibernate = Field(e, "VELMORA_REQUEST") == "hibernate";
  run.answer = Field(e, "VELMORA_ANSWER");
  return run;
}

HistoryEvent GateEvent(const RecordEntry& e) {
  HistoryEvent gate = Base(e, EventKind::kGate);
  gate.gate = Field(e, "VELMORA_GATE");
  gate.in_use = Field(e, "VELMORA_IN_USE");
  gate.idle_usec = Number(e, "VELMORA_IDLE_SEEN");
  gate.wanted_usec = Number(e, "VELMORA_IDLE_WANTED");
  return gate;
}

}  // namespace

std::vector<HistoryEvent> JournalEvents(const std::vector<RecordEntry>& entries,
                                        const std::string& unit) {
  using namespace message_ids;
  std::vector<HistoryEvent> events;
  for (const RecordEntry& e : entries) {
    const std::string id = Field(e, "MESSAGE_ID");
    if (id == kRun) {
      events.push_back(RunEvent(e));
    } else if (id == kGate) {
      events.push_back(GateEvent(e));
    } else if (id == kSleepStart || id == kSleepStop) {
      HistoryEvent sleep =
          Base(e, id == kSleepStart ? EventKind::kSleep : EventKind::kWake);
      sleep.state = Field(e, "SLEEP");
      events.push_back(std::move(sleep));
    } else if (id == kUnitStarting && Field(e, "UNIT") == unit) {
      events.push_back(Base(e, EventKind::kServiceStart));
    }
  }
  return events;
}

}  // namespace velmora::check
