// The report for a person and the same facts as JSON; both UTF-8.
#ifndef VELMORA_TOOLS_CHECK_REPORT_FORMAT_H_
#define VELMORA_TOOLS_CHECK_REPORT_FORMAT_H_

#include <string>

#include "tools/check/check_report.h"

namespace velmora::check {

// `verbose` adds every path the decision was made on and every process that
// could not be read.
std::string FormatText(const CheckReport& report, bool verbose);

// One JSON object, ending in a line break. Strings are UTF-8; a lone
// surrogate in a path is written as its \u escape so that nothing is lost.
std::string FormatJson(const CheckReport& report);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_REPORT_FORMAT_H_
