// Notes on filters that do not match what their writer means: one that
// names an existing link or script (a running program from it shows as the
// link's target or the script's interpreter), and one that matches an
// interpreter or more than a few of the programs running now.
#ifndef VELMORA_TOOLS_CHECK_NOW_GATHER_PROGRAMS_H_
#define VELMORA_TOOLS_CHECK_NOW_GATHER_PROGRAMS_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "config/config_observer.h"
#include "platform/system_facts.h"
#include "platform/types.h"
#include "tools/check/now/report.h"

namespace velmora::check {

// More running programs than this matched by one filter earn a note.
inline constexpr std::size_t kFewPrograms = 5;

// The note a filter line deserves when it is one whole path (a wildcard
// line without * or ?) naming an existing link or script whose running
// programs it does not match; none otherwise.
std::optional<Note> ProgramNote(SystemFacts& facts, const ConfigLine& line,
                                PathStyle style);

// The note the filter `filter` deserves for the paths it matched among the
// ones the decision is made on (`matched`, Velmora's own left out; they
// are running programs when `running`): an interpreter's path, among them
// or among the usual interpreters' paths, or more than kFewPrograms
// running programs. None for a filter that matches every path.
std::optional<Note> BroadMatchNote(const FilterFact& filter,
                                   const std::vector<WideString>& matched,
                                   bool running, PathStyle style);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_GATHER_PROGRAMS_H_
