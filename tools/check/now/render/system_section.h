// The report's last section: what the system would do with Velmora's
// request. The power service's answers or the machine's power states, and
// the locks held against sleep with what each does to the request.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_SYSTEM_SECTION_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_SYSTEM_SECTION_H_

#include <string>

#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::render {

// "What the system would do with a request:", or nothing when the platform
// cannot tell.
void SystemText(const CheckReport& report, bool verbose, std::string& out);
// The members "system" and "power".
void SystemJson(JsonWriter& json, const CheckReport& report);

}  // namespace velmora::check::render

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_SYSTEM_SECTION_H_
