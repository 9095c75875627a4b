// velmora-check --history's report for people: the timeline, the summary
// and what the records lack. json.h gives the same facts for scripts.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_TEXT_H_
#define VELMORA_TOOLS_CHECK_HISTORY_TEXT_H_

#include <string>

#include "tools/check/history/model.h"
#include "tools/check/shared/time_text.h"

namespace velmora::check {

// One event in a few words: "the service started", "the gate skipped the
// run: ...", velmora's own line, "went to sleep", "woke up (...)".
std::string EventText(const HistoryEvent& event);

// The period's timeline, its summary and what the records lack, with times
// in `zone`.
std::string FormatHistoryText(const History& history, const TimeZone& zone);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_TEXT_H_
