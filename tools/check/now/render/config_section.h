// The report's first section: the configuration file, its filters, the
// lines that may not do what their writer expects, and the filters that
// veto every run.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_CONFIG_SECTION_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_CONFIG_SECTION_H_

#include <string>

#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::render {

// "Configuration file:", "Filters:", the notes and the warnings.
void ConfigText(const CheckReport& report, bool verbose, std::string& out);
// The members "config", "filters" and "notes".
void ConfigJson(JsonWriter& json, const CheckReport& report);

}  // namespace velmora::check::render

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_CONFIG_SECTION_H_
