// The report's section on what the decision is made on: the running
// processes (what was read, what could not be and why), or the paths given
// with --path and what each meets.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_SCAN_SECTION_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_SCAN_SECTION_H_

#include <string>

#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::render {

// "Processes:" or "Paths:"; with `verbose`, every path searched and every
// process not read.
void ScanText(const CheckReport& report, bool verbose, std::string& out);
// The members "velmora_path", "processes" and "path_answers".
void ScanJson(JsonWriter& json, const CheckReport& report);

}  // namespace velmora::check::render

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_SCAN_SECTION_H_
