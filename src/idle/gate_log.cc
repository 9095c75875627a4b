#include "idle/gate_log.h"

#include "platform/message_ids.h"

namespace velmora::idle {

std::vector<std::string> GateLogFields(const GateRecord& r) {
  std::vector<std::string> fields = {
      std::string("MESSAGE_ID=") + message_ids::kGate,
      "MESSAGE=" + r.message,
      "PRIORITY=6",
      "SYSLOG_IDENTIFIER=velmora-idle",
      "VELMORA_GATE=" + r.verdict,
      "VELMORA_IDLE_WANTED=" + std::to_string(r.wanted_usec)};
  if (r.idle_usec) {
    fields.push_back("VELMORA_IDLE_SEEN=" + std::to_string(*r.idle_usec));
  }
  if (!r.in_use.empty()) {
    std::string text;
    for (const std::string& reason : r.in_use) {
      text += (text.empty() ? "" : "; ") + reason;
    }
    fields.push_back("VELMORA_IN_USE=" + text);
  }
  return fields;
}

}  // namespace velmora::idle
