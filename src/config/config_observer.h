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

  // One line: `offset` is where it starts in the decoded text, `line` is it
  // as the parser looked at it (trimmed unless it was the last line), and
  // `stored` the filter inserted for it (empty when none). `inserted` is
  // false when the filter was already in the set.
  virtual void OnLine(std::size_t /*offset*/, const WideString& /*line*/,
                      LineKind /*kind*/, const WideString& /*stored*/,
                      bool /*inserted*/) {}

  // The command line's arguments and the hibernate choice read from them.
  virtual void OnArguments(const WideString& /*arguments*/,
                           bool /*hibernate*/) {}
};

}  // namespace velmora

#endif  // VELMORA_CONFIG_CONFIG_OBSERVER_H_
