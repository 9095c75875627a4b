#include "idle/gate_log.h"

#include <gtest/gtest.h>

#include "platform/message_ids.h"

namespace velmora::idle {
namespace {

using journal_schema::GateVerdict;

TEST(GateLogFieldsTest, CarriesTheVerdictAndItsTimes) {
  struct Case {
    const char* name;
    GateRecord record;
    const char* gate;               // VELMORA_GATE's value, as written
    std::vector<std::string> tail;  // after MESSAGE_ID ... VELMORA_IDLE_WANTED
  };
  const Case cases[] = {
      {"idle long enough",
       {GateVerdict::kIdle,
        "velmora-idle: idle for 25 min (at least 20 min)",
        1200000000,
        1500000000,
        {}},
       "idle",
       {"VELMORA_IDLE_SEEN=1500000000"}},
      {"not long enough",
       {GateVerdict::kNotYet,
        "velmora-idle: idle for 5 min, less than 20 min; ...",
        1200000000,
        300000000,
        {}},
       "not-yet",
       {"VELMORA_IDLE_SEEN=300000000"}},
      {"in use, every reason named",
       {GateVerdict::kBusy,
        "velmora-idle: in use: ...",
        1200000000,
        std::nullopt,
        {"session 3 of ann on seat0 (x11) is in use",
         "\"firefox\" (process 42) holds an idle lock: \"video\""}},
       "busy",
       {"VELMORA_IN_USE=session 3 of ann on seat0 (x11) is in use; "
        "\"firefox\" (process 42) holds an idle lock: \"video\""}},
      {"no logind",
       {GateVerdict::kUnknown, "velmora-idle: cannot tell ...", 60000000},
       "unknown",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = {
        std::string("MESSAGE_ID=") + message_ids::kGate,
        "MESSAGE=" + c.record.message,
        "PRIORITY=6",
        "SYSLOG_IDENTIFIER=velmora-idle",
        std::string("VELMORA_GATE=") + c.gate,
        "VELMORA_IDLE_WANTED=" + std::to_string(c.record.wanted_usec)};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(GateLogFields(c.record), expected);
  }
}

}  // namespace
}  // namespace velmora::idle
