// Small operations on WideString that every layer shares: the blanks of the
// configuration format and the narrow, locale-free letter case.
#ifndef VELMORA_PLATFORM_WIDE_TEXT_H_
#define VELMORA_PLATFORM_WIDE_TEXT_H_

#include <string_view>

#include "platform/types.h"

namespace velmora {

// The four blanks of the configuration format: space, tab, CR, LF.
inline constexpr std::u16string_view kBlanks = u" \t\r\n";

// Which ends TrimBlanks trims; a bit set.
enum TrimMode : unsigned {
  kTrimLeft = 1,
  kTrimRight = 2,
  kTrimBoth = 3,
};

// True for the units of kBlanks.
bool IsBlank(char16_t unit);

// Removes blanks from the ends `mode` selects, in place; returns `text`.
WideString& TrimBlanks(WideString& text, TrimMode mode);

// Lowers the letters A to Z, and nothing else, in place: keywords and the
// command-line option compare the same way whatever the user's locale.
void LowerAsciiLetters(WideString& text);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_WIDE_TEXT_H_
