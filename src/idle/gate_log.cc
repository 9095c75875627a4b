#include "idle/gate_log.h"

#include "platform/message_ids.h"

namespace velmora::idle {

std::vector<std::string> GateLogFields(const GateRecord& r) {
  using namespace journal_schema;
  std::vector<std::string> fields = {Field(kMessageId, message_ids::kGate),
                                     Field(kMessage, r.message),
                                     Field(kPriority, kInfoPriority),
                                     Field(kSyslogIdentifier, kGateIdentifier),
                                     Field(kGate, Text(r.verdict)),
                                     Field(kIdleWanted, r.wanted_usec)};
  if (r.idle_usec) fields.push_back(Field(kIdleSeen, *r.idle_usec));
  if (!r.in_use.empty()) {
    std::string text;
    for (const std::string& reason : r.in_use) {
      text += (text.empty() ? "" : "; ") + reason;
    }
    fields.push_back(Field(kInUse, text));
  }
  return fields;
}

}  // namespace velmora::idle
