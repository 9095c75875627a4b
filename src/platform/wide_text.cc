#include "platform/wide_text.h"

namespace velmora {

bool IsBlank(char16_t unit) {
  return kBlanks.find(unit) != std::u16string_view::npos;
}

WideString& TrimBlanks(WideString& text, TrimMode mode) {
  if (text.empty()) return text;
  if (mode & kTrimLeft) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    text.erase(0, first);  // npos erases everything
  }
  if (mode & kTrimRight) {
    const std::size_t last = text.find_last_not_of(kBlanks);
    text.erase(last == WideString::npos ? 0 : last + 1);
  }
  return text;
}

void LowerAsciiLetters(WideString& text) {
  for (char16_t& unit : text) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 0x20);
  }
}

}  // namespace velmora
