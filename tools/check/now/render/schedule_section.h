// The report's section on what runs Velmora: on Windows the scheduled
// task, as the Task Scheduler holds it; on Linux the timer, the service it
// starts and the idle gate in front of Velmora.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_SCHEDULE_SECTION_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_SCHEDULE_SECTION_H_

#include <string>

#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::render {

// "Schedule:", or nothing when the platform cannot tell.
void ScheduleText(const CheckReport& report, bool verbose, std::string& out);
// The member "schedule": the task's where the report has one, else the
// timer's; null when neither can be told.
void ScheduleJson(JsonWriter& json, const CheckReport& report);

}  // namespace velmora::check::render

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_SCHEDULE_SECTION_H_
