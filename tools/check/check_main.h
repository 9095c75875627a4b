// velmora-check without its operating system: the thin entry points turn
// their arguments into UTF-16, supply the provider and the way Velmora's
// command line is put together, and write out what this returns.
#ifndef VELMORA_TOOLS_CHECK_CHECK_MAIN_H_
#define VELMORA_TOOLS_CHECK_CHECK_MAIN_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_facts.h"
#include "platform/types.h"
#include "tools/check/shared/check_program.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {

// Parses `args` (the program's own name excluded), explains over `platform`
// and `facts` (one provider's), and returns the exit code. The report, or the
// help text, goes to `out`; a usage error to `err`. Both UTF-8.
int CheckMain(Platform& platform, SystemFacts& facts,
              const CheckProgram& program, const std::vector<WideString>& args,
              std::string& out, std::string& err);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_CHECK_MAIN_H_
