#include "platform/journal_schema.h"

namespace velmora::journal_schema {
namespace {

constexpr char kUnknownText[] = "unknown";

// The value among `values` whose text is `text`; `unknown` for none.
template <typename Value, std::size_t N>
Value Parse(const Value (&values)[N], std::string_view text, Value unknown) {
  for (const Value value : values) {
    if (text == Text(value)) return value;
  }
  return unknown;
}

}  // namespace

// Switches without a default: the build fails when a value has no text.
const char* Text(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kKeptAwake:
      return "kept-awake";
    case RunOutcome::kAccepted:
      return "accepted";
    case RunOutcome::kRefused:
      return "refused";
    case RunOutcome::kFailed:
      return "failed";
    case RunOutcome::kUnreadableConfig:
      return "unreadable-config";
    case RunOutcome::kNoRequest:
      return "no-request";
    case RunOutcome::kUnknown:
      break;
  }
  return kUnknownText;
}

const char* Text(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::kIdle:
      return "idle";
    case GateVerdict::kBusy:
      return "busy";
    case GateVerdict::kNotYet:
      return "not-yet";
    case GateVerdict::kUnknown:
      break;
  }
  return kUnknownText;
}

const char* Text(RequestKind kind) {
  switch (kind) {
    case RequestKind::kSleep:
      return "sleep";
    case RequestKind::kHibernate:
      return "hibernate";
    case RequestKind::kUnknown:
      break;
  }
  return kUnknownText;
}

RunOutcome ParseRunOutcome(std::string_view text) {
  return Parse(kRunOutcomes, text, RunOutcome::kUnknown);
}

GateVerdict ParseGateVerdict(std::string_view text) {
  return Parse(kGateVerdicts, text, GateVerdict::kUnknown);
}

RequestKind ParseRequestKind(std::string_view text) {
  return Parse(kRequestKinds, text, RequestKind::kUnknown);
}

std::string Field(const char* name, std::string_view value) {
  std::string field = name;
  field += '=';
  field += value;
  return field;
}

std::string Field(const char* name, std::uint64_t value) {
  return Field(name, std::to_string(value));
}

}  // namespace velmora::journal_schema
