// The report's facts as JSON, for scripts.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_JSON_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_JSON_H_

#include <string>

#include "tools/check/now/report.h"

namespace velmora::check {

// One JSON object, ending in a line break. Strings are UTF-8; a lone
// surrogate in a path is written as its \u escape so that nothing is lost.
std::string FormatJson(const CheckReport& report);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_JSON_H_
