// The idle gate's one entry per verdict: the line velmora-idle prints, and
// the same facts as journal fields for velmora-check --history.
#ifndef VELMORA_IDLE_GATE_LOG_H_
#define VELMORA_IDLE_GATE_LOG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/journal_schema.h"

namespace velmora::idle {

struct GateRecord {
  journal_schema::GateVerdict verdict = journal_schema::GateVerdict::kUnknown;
  std::string message;  // the line, "velmora-idle: ..."
  std::uint64_t wanted_usec = 0;
  std::optional<std::uint64_t> idle_usec;  // when logind gave a time
  std::vector<std::string> in_use;         // what keeps the machine in use
};

// "NAME=value" fields (journal_schema.h): MESSAGE_ID (the gate's own),
// MESSAGE, PRIORITY, SYSLOG_IDENTIFIER, VELMORA_GATE, VELMORA_IDLE_WANTED and
// VELMORA_IDLE_SEEN (microseconds), and VELMORA_IN_USE (the reasons, "; "
// between them).
std::vector<std::string> GateLogFields(const GateRecord& record);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_GATE_LOG_H_
