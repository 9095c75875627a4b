// velmora-check --history's report for scripts: the facts of text.h's, as
// one JSON object.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_JSON_H_
#define VELMORA_TOOLS_CHECK_HISTORY_JSON_H_

#include <string>

#include "tools/check/history/model.h"
#include "tools/check/shared/time_text.h"

namespace velmora::check {

// The history as one JSON object, ending in a line break; times as
// microseconds since 1970 beside their text in `zone`. Each event carries
// its few words (EventText).
std::string FormatHistoryJson(const History& history, const TimeZone& zone);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_JSON_H_
