// Hints on lines that do not do what they seem to: how the file is laid out
// (headers, the section, invisible marks, kept blanks) and the common
// mistakes in a filter. They sit beside the parse and never change it.
#ifndef VELMORA_TOOLS_CHECK_NOW_FILTER_NOTES_H_
#define VELMORA_TOOLS_CHECK_NOW_FILTER_NOTES_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "config/config_observer.h"
#include "platform/regex_engine.h"
#include "platform/types.h"
#include "tools/check/now/report.h"

namespace velmora::check {

// Whether the parser took `line` as a filter (a regular expression or a
// wildcard).
bool IsFilterLine(const ConfigLine& line);

// The notes on the file's layout, from every line the parse looked at, the
// number of lines behind a header that ended the section, and whether the
// file gave any text. In line order; the file-wide notes come last.
std::vector<Note> LayoutNotes(const std::vector<ConfigLine>& lines,
                              std::size_t lines_after_section, bool has_text);

// The note a filter line deserves for a common mistake, or none. `filter`
// is what the user wrote behind "regexp:" for a regular expression
// (`regex`), the whole line for a wildcard. Only the first mistake found is
// named, in the order of the NoteKind list.
std::optional<NoteKind> LintFilter(std::u16string_view filter, bool regex,
                                   PathStyle style);

// The notes on one filter line: its mistake, if any, and for a wildcard an
// engine that gives up even on the line's own text.
std::vector<Note> FilterNotes(const ConfigLine& line, PathStyle style);

// The kUtf8WithoutSignature note when `bytes`, a file without a byte-order
// mark that Velmora read in the ANSI code page into `lines`, are valid UTF-8
// holding non-ASCII text that the ANSI reading changed: on the first filter
// line so changed (or else the first line), with the line as its writer
// meant it. None when the ANSI code page reads the bytes as UTF-8 does.
std::optional<Note> AnsiReadingNote(std::string_view bytes,
                                    const std::vector<ConfigLine>& lines,
                                    PathStyle style);

// A kEngineLimit note when `outcome`, the search of `subject` for the filter
// on `line` (written `text`), stopped at a limit; none for a match or a miss.
std::optional<Note> EngineLimitNote(std::size_t line, const WideString& text,
                                    const WideString& subject,
                                    SearchOutcome outcome, PathStyle style);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_FILTER_NOTES_H_
