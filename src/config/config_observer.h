// Optional hooks into configuration loading, for tools that explain a run.
// Velmora itself passes no observer; with or without one, every result is
// the same.
#ifndef VELMORA_CONFIG_CONFIG_OBSERVER_H_
#define VELMORA_CONFIG_CONFIG_OBSERVER_H_

#include <cstddef>

#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {

enum class ConfigEncoding { kUtf16Le, kUtf8, kUtf16Be, kAnsi };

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

class ConfigObserver {
 public:
  virtual ~ConfigObserver() = default;

  // Reading the file, in the order these happen; a step that fails is the
  // last one reported before OnText.
  virtual void OnConfigPath(const WideString& /*path*/) {}
  virtual void OnOpen(bool /*opened*/) {}
  virtual void OnSize(DWORD /*size*/, bool /*accepted*/) {}
  virtual void OnRead(bool /*succeeded*/) {}
  virtual void OnEncoding(ConfigEncoding /*encoding*/) {}

  // The decoded text the parser starts from (empty on every failure).
  virtual void OnText(const WideString& /*text*/) {}

  // Every line the parse looks at, in order, up to and including the header
  // that ends the section.
  virtual void OnLine(const ConfigLine& /*line*/) {}

  // The lines behind that header, which the parse itself never reads: only
  // an observer is shown them, as kEmpty, kComment or kAfterSection.
  virtual void OnLineAfterSection(const ConfigLine& /*line*/) {}

  // The command line's arguments and the hibernate choice read from them.
  virtual void OnArguments(const WideString& /*arguments*/,
                           bool /*hibernate*/) {}
};

}  // namespace velmora

#endif  // VELMORA_CONFIG_CONFIG_OBSERVER_H_
