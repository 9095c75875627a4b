// The sections of the text report that live in units of their own (the
// scan; the schedule and the system), and the helpers report_text.cc
// shares with them.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_TEXT_PARTS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_TEXT_PARTS_H_

#include <string>

#include "tools/check/now/report.h"

namespace velmora::check::text {

// Whether the report is about Windows paths and services.
bool Windows(const CheckReport& report);

// "line 7: */steam/*", the line as the user wrote it; the stored pattern too
// with `verbose`.
std::string LineText(const CheckReport& report, const Match& match,
                     bool verbose);

// Each appends its section, set apart by a blank line, or nothing.
void ScanSection(const CheckReport& report, bool verbose, std::string& out);
void ScheduleSection(const CheckReport& report, bool verbose, std::string& out);
void SystemSection(const CheckReport& report, bool verbose, std::string& out);

}  // namespace velmora::check::text

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_TEXT_PARTS_H_
