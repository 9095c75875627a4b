// The report's section on what Velmora decides and what will come of it:
// the decision line, the veto and the processes behind it, every match
// with --all, and the verdict with its exit code.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_DECISION_SECTION_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_DECISION_SECTION_H_

#include <string>

#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::render {

// "Decision:", and with --all "Every match".
void DecisionText(const CheckReport& report, bool verbose, std::string& out);
// The members "decision" and "verdict".
void DecisionJson(JsonWriter& json, const CheckReport& report);

}  // namespace velmora::check::render

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_DECISION_SECTION_H_
