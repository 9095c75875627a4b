// Filters and paths made readable in a test's trace: printable ASCII as it
// is, every other unit as \u and its number, so a lone surrogate or a line
// break in a generated case still shows.
#ifndef VELMORA_TESTS_SCAN_PRINTABLE_H_
#define VELMORA_TESTS_SCAN_PRINTABLE_H_

#include <string>

#include "platform/types.h"

namespace velmora {

inline std::string Narrow(const WideString& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(unit));
    }
  }
  return out;
}

}  // namespace velmora

#endif  // VELMORA_TESTS_SCAN_PRINTABLE_H_
