// Gathers the report by running Velmora's own functions (LoadFilterList,
// SnapshotProcessPaths, FindVeto, PathMatchesFilter) with observers
// attached, and asking the system facts what Velmora never needs (who runs a
// process, what logind would do). Nothing here parses the
// configuration or matches a path a second way; the notes on common
// mistakes are hints beside the parse.
#ifndef VELMORA_TOOLS_CHECK_NOW_GATHER_REPORT_H_
#define VELMORA_TOOLS_CHECK_NOW_GATHER_REPORT_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_facts.h"
#include "platform/types.h"
#include "tools/check/now/report.h"

namespace velmora::check {

struct CheckRequest {
  std::optional<WideString> config;  // the file beside Velmora when absent
  std::vector<WideString> paths;     // the running processes when empty
  bool all = false;
  // Velmora's executable name beside velmora-check.
  WideString velmora_name = u"velmora";
  // Velmora's argument text: what its command line holds behind its own
  // name.
  WideString arguments;
  // Whether Velmora, set up as usual, sees every process; see ScanFacts.
  bool service_privileged = false;
  // How this system writes paths, for the notes and the words.
  PathStyle style = PathStyle::kWindows;
  // The units that run Velmora on a schedule (velmora.timer and
  // velmora.service); empty: there is no such schedule to ask about.
  std::string timer_unit;
  std::string service_unit;
  // The name of the scheduled task that runs Velmora (Windows: "Velmora");
  // empty: there is no Task Scheduler to ask.
  WideString task_name;
};

// Runs Velmora's configuration loading and decision over `platform` (which
// it never asks to suspend) and gathers what they did, with what `facts`
// (the same provider's) tells beside them.
CheckReport GatherReport(Platform& platform, SystemFacts& facts,
                         const CheckRequest& request);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_GATHER_REPORT_H_
