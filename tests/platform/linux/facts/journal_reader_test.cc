#include "platform/linux/facts/journal_reader.h"

#include <gtest/gtest.h>

#include "platform/message_ids.h"

namespace velmora::journal {
namespace {

// Reading the journal itself is proven in the system-test lab
// (tests/system/test_history.py); here, what it asks for.
TEST(JournalMatchesTest, SelectsVelmorasEntriesSleepsAndTheUnitsStarts) {
  const std::string id = "MESSAGE_ID=";
  EXPECT_EQ(JournalMatches("velmora.service"),
            (std::vector<std::vector<std::string>>{
                {id + message_ids::kRun},
                {id + message_ids::kGate},
                {id + "6bbd95ee977941e497c48be27c254128"},  // sleep start
                {id + "8811e6df2a8e40f58a94cea26f8ebf14"},  // sleep stop
                {id + "7d4958e842da4a758f6c1cdc7b36dcc5",   // unit starting
                 "UNIT=velmora.service", "_PID=1"}}));
}

}  // namespace
}  // namespace velmora::journal
