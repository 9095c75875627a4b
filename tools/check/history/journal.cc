#include "tools/check/history/journal.h"

#include <charconv>
#include <optional>

#include "platform/journal_schema.h"
#include "platform/message_ids.h"

namespace velmora::check {
namespace {

using namespace journal_schema;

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
  event.message = Field(e, kMessage);
  return event;
}

HistoryEvent RunEvent(const RecordEntry& e) {
  HistoryEvent run = Base(e, EventKind::kRun);
  run.outcome = ParseRunOutcome(Field(e, kOutcome));
  run.program = Field(e, kProgram);
  run.filter = Field(e, kFilter);
  run.config = Field(e, kConfig);
  if (const auto line = Number(e, kLine)) run.line = *line;
  run.line_text = Field(e, kLineText);
  run.hibernate =
      ParseRequestKind(Field(e, kRequest)) == RequestKind::kHibernate;
  run.answer = Field(e, kAnswer);
  return run;
}

HistoryEvent GateEvent(const RecordEntry& e) {
  HistoryEvent gate = Base(e, EventKind::kGate);
  gate.gate = ParseGateVerdict(Field(e, kGate));
  gate.in_use = Field(e, kInUse);
  gate.idle_usec = Number(e, kIdleSeen);
  gate.wanted_usec = Number(e, kIdleWanted);
  return gate;
}

}  // namespace

std::vector<HistoryEvent> JournalEvents(const std::vector<RecordEntry>& entries,
                                        const std::string& unit) {
  using namespace message_ids;
  std::vector<HistoryEvent> events;
  for (const RecordEntry& e : entries) {
    const std::string id = Field(e, kMessageId);
    if (id == message_ids::kRun) {
      events.push_back(RunEvent(e));
    } else if (id == message_ids::kGate) {
      events.push_back(GateEvent(e));
    } else if (id == kSleepStart || id == kSleepStop) {
      HistoryEvent sleep =
          Base(e, id == kSleepStart ? EventKind::kSleep : EventKind::kWake);
      sleep.state = Field(e, kSleepState);
      events.push_back(std::move(sleep));
    } else if (id == kUnitStarting && Field(e, kUnit) == unit) {
      events.push_back(Base(e, EventKind::kServiceStart));
    }
  }
  return events;
}

}  // namespace velmora::check
