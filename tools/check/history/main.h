// velmora-check --history: reads the system's records through the
// provider's SystemFacts, and tells the period's timeline and summary.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_MAIN_H_
#define VELMORA_TOOLS_CHECK_HISTORY_MAIN_H_

#include <optional>
#include <string>

#include "platform/system_facts.h"
#include "tools/check/shared/check_program.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {

// What --history was asked, from the command line.
struct HistoryRequest {
  std::optional<std::string> since;  // --since WHEN (UTF-8, as typed)
  std::optional<std::string> until;  // --until WHEN
  bool json = false;                 // --json
};

// The period runs from --since (default: 24 hours before now) to --until
// (default: now). Writes the report (text, or JSON with --json) to `out`
// and returns 0, or kExitNoRecords when the records could not be read; a
// time it cannot read, or a period that ends before it starts, is a usage
// error (`err`, kExitUsage).
int HistoryMain(SystemFacts& facts, const CheckProgram& program,
                const HistoryRequest& request, std::string& out,
                std::string& err);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_MAIN_H_
