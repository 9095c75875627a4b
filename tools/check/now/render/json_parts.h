// The members of the --json report that live in a unit of their own (the
// schedule, the idle gate and the verdict), and the lock array that the
// system's member shares with them.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_JSON_PARTS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_JSON_PARTS_H_

#include <vector>

#include "platform/system_facts.h"
#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::json_parts {

// Each lock under `key`, with what it does to the request as the service
// makes it.
void LockArray(JsonWriter& json, const char* key,
               const std::vector<InhibitorLock>& locks,
               const ScheduleFacts& schedule);

// Each writes its key and its value.
void ScheduleMember(JsonWriter& json, const CheckReport& report);
void VerdictMember(JsonWriter& json, const CheckReport& report);
void PowerMember(JsonWriter& json, const CheckReport& report);

}  // namespace velmora::check::json_parts

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_JSON_PARTS_H_
