// velmora-check --history's report, in text for people and in JSON for
// scripts: the same facts in both.
#ifndef VELMORA_TOOLS_CHECK_HISTORY_REPORT_H_
#define VELMORA_TOOLS_CHECK_HISTORY_REPORT_H_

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

// The same as one JSON object; times as microseconds since 1970 beside
// their text in `zone`.
std::string FormatHistoryJson(const History& history, const TimeZone& zone);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_HISTORY_REPORT_H_
