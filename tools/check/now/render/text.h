// The report for a person, in UTF-8.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_TEXT_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_TEXT_H_

#include <string>

#include "tools/check/now/report.h"

namespace velmora::check {

// `verbose` adds every path the decision was made on and every process that
// could not be read.
std::string FormatText(const CheckReport& report, bool verbose);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_TEXT_H_
