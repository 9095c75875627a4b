// What more than one section of the report writes. For the text: whether
// it is about Windows, and a filter line as its writer wrote it. For the
// JSON: a match, a process's name and owner, a time, and the locks against
// sleep with what each does to the request.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_SECTION_PARTS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_SECTION_PARTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_facts.h"
#include "tools/check/now/report.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check::render {

// Whether the report is about Windows paths and services.
bool Windows(const CheckReport& report);

// "line 7: */steam/*", the line as the user wrote it; the stored pattern too
// with `verbose`.
std::string LineText(const CheckReport& report, const Match& match,
                     bool verbose);

// A match as an object, and the array of `matches`.
void MatchObject(JsonWriter& json, const Match& match);
void MatchArray(JsonWriter& json, const std::vector<Match>& matches);

// The system's name for a process and the user it runs as, each null when
// the system did not say.
void NameAndOwner(JsonWriter& json, const ProcessFact& p);

// A time of CLOCK_REALTIME in microseconds; null for none.
void TimeOrNull(JsonWriter& json, const char* key, std::uint64_t usec);

// Each lock under `key`, with what it does to the request as the service
// makes it.
void LockArray(JsonWriter& json, const char* key,
               const std::vector<InhibitorLock>& locks,
               const ScheduleFacts& schedule);

}  // namespace velmora::check::render

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_SECTION_PARTS_H_
