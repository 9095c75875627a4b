// ParseHibernateOption against a reference model written independently.
#include <cstdint>

#include "app/hibernate_option.h"
#include "fuzz_support.h"

namespace velmora {
namespace {

// Compares `token` (lowercase) at `at`, folding A to Z on the fly instead of
// on a copy.
bool TokenAt(const WideString& text, std::size_t at, const char* token) {
  for (std::size_t i = 0; token[i] != '\0'; ++i) {
    if (at + i >= text.size()) return false;
    char16_t unit = text[at + i];
    if (unit >= 0x41 && unit <= 0x5A) unit += 0x20;
    if (unit != static_cast<char16_t>(token[i])) return false;
  }
  return true;
}

// The first position of `token`, scanning by hand; -1 when absent.
long First(const WideString& text, const char* token) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (TokenAt(text, at, token)) return static_cast<long>(at);
  }
  return -1;
}

bool Reference(const WideString& text) {
  long at = First(text, "-hibernate");
  std::size_t end = at + 10;
  if (at < 0) {
    at = First(text, "-h");
    if (at < 0) return false;
    end = at + 2;
  }
  return end == text.size() || text[end] == 0x20;
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace velmora;
  const WideString arguments = fuzz::Utf16FromBytes(data, size);
  const WideString copy = arguments;
  FUZZ_CHECK(ParseHibernateOption(arguments) == Reference(arguments));
  FUZZ_CHECK(arguments == copy);
  return 0;
}
