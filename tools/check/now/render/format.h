// The report in its two formats: text for a person and JSON for scripts,
// made of the same sections in the same order.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_FORMAT_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_FORMAT_H_

#include <string>

#include "tools/check/now/report.h"

namespace velmora::check {

// The report for a person, in UTF-8. `verbose` adds every path the decision
// was made on and every process that could not be read.
std::string FormatText(const CheckReport& report, bool verbose);

// One JSON object, ending in a line break. Strings are UTF-8; a lone
// surrogate in a path is written as its \u escape so that nothing is lost.
std::string FormatJson(const CheckReport& report);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_FORMAT_H_
