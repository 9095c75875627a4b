// One line of "Velmora.ini" as the parser took it: what tools that explain
// a run are told about each line, and what names the line behind a veto.
#ifndef VELMORA_CONFIG_CONFIG_LINE_H_
#define VELMORA_CONFIG_CONFIG_LINE_H_

#include <cstddef>

#include "platform/types.h"

namespace velmora {

// What the parser made of one trimmed line.
enum class LineKind {
  kEmpty,           // nothing left after trimming
  kComment,         // starts with '#' or ';'
  kFiltersHeader,   // the header that opens the filters section
  kOtherHeader,     // a header passed over before the filters section
  kEndHeader,       // a header inside the section: the parse stops here
  kOutsideSection,  // any other line before the filters section
  kRegexFilter,     // "regexp:" line, stored as written
  kWildcardFilter,  // stored translated
  kEmptyRegex,      // "regexp:" with nothing behind it: ignored
  kAfterSection,    // behind the header that ended the section
};

// One line as the parser took it.
struct ConfigLine {
  std::size_t offset = 0;  // where it starts in the decoded text
  std::size_t number = 0;  // 1-based; CR LF, LF and CR each end one line
  WideString text;         // trimmed, unless it was the last line
  LineKind kind = LineKind::kEmpty;
  // For a header: the text between its brackets, A to Z lowered, untrimmed.
  WideString header_name;
  WideString stored;      // the filter inserted for it (empty when none)
  bool inserted = false;  // false when `stored` was already in the set
  // The last line, with no break behind it, is taken untrimmed: true when it
  // kept blanks at either end because of that.
  bool kept_blanks = false;
};

}  // namespace velmora

#endif  // VELMORA_CONFIG_CONFIG_LINE_H_
