// The line syntax of "Velmora.ini" and the translation of wildcard filters.
#ifndef VELMORA_CONFIG_LOAD_CONFIGURATION_H_
#define VELMORA_CONFIG_LOAD_CONFIGURATION_H_

#include "app/suspend_guard.h"
#include "platform/types.h"

namespace velmora {

// Which ends TrimBlanks trims; a bit set.
enum TrimMode : unsigned {
  kTrimLeft = 1,
  kTrimRight = 2,
  kTrimBoth = 3,
};

// True for the four blanks of the configuration format: space, tab, CR, LF.
bool IsBlank(char16_t unit);

// Removes blanks from the ends `mode` selects, in place; returns `text`.
WideString& TrimBlanks(WideString& text, TrimMode mode);

// The regular-expression source for a wildcard line: "*" becomes ".*", "?"
// becomes ".", and each of \|.^$+()[]{} is escaped. No anchors are added.
WideString WildcardToPattern(WideString line);

// Lowers the letters A to Z, and nothing else, in place.
void LowerAsciiLetters(WideString& text);

}  // namespace velmora

#endif  // VELMORA_CONFIG_LOAD_CONFIGURATION_H_
