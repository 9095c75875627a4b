// The line syntax of "Velmora.ini" and the translation of wildcard filters.
#ifndef VELMORA_CONFIG_FILTER_LIST_H_
#define VELMORA_CONFIG_FILTER_LIST_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "config/config_observer.h"
#include "platform/platform.h"
#include "platform/types.h"
// WildcardToPattern, the translation of a wildcard line.
#include "platform/wildcard_pattern.h"

namespace velmora {

// The name, lowered, of the header that opens the filters section.
inline constexpr std::u16string_view kFiltersSection = u"filters";
// The prefix, lowered, of a regular-expression filter line.
inline constexpr std::u16string_view kRegexPrefix = u"regexp:";

// True when the trimmed `line` is a section header: at least two units, the
// first '[' and the last ']'.
bool IsHeaderLine(const WideString& line);

// The filters of configuration text `text`, line by line: nothing before the
// "[filters]" header counts, and the next header ends the section. Never
// fails; text without the section gives an empty set. `observer`, when
// given, is told about every line without changing the result.
FilterSet ParseFilterList(const WideString& text,
                          ConfigObserver* observer = nullptr);

// The filters of the file at `path`: ReadConfigText, then ParseFilterList.
// An unusable file gives an empty set.
FilterSet LoadFilterList(Platform& platform, const WideString& path,
                         ConfigObserver* observer = nullptr);

// The line of configuration text `text` that first stored `pattern`, as
// ParseFilterList reads it; nothing when no line did.
std::optional<ConfigLine> FindFilterLine(const WideString& text,
                                         const WideString& pattern);

// The 1-based number of the line that holds `offset` in `text`; CR LF, LF
// and CR each end one line.
std::size_t LineNumberAt(const WideString& text, std::size_t offset);

// LineNumberAt for offsets that only move forward, each counted from where
// the last one stopped: a parse numbers its lines in one pass.
class LineCounter {
 public:
  // `text` must outlive the counter.
  explicit LineCounter(const WideString& text) : text_(text) {}
  // LineNumberAt(text, offset) for an `offset` no smaller than the last one.
  std::size_t LineAt(std::size_t offset);

 private:
  const WideString& text_;
  std::size_t line_ = 1;
  std::size_t counted_to_ = 0;
};

// The number of lines in `text`; a final line break opens no line of its own.
std::size_t CountLines(const WideString& text);

}  // namespace velmora

#endif  // VELMORA_CONFIG_FILTER_LIST_H_
