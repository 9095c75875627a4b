// Shared by the fuzz targets: turning fuzzer bytes into UTF-16 text and
// failing loudly when a property does not hold.
#ifndef VELMORA_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define VELMORA_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/types.h"

namespace velmora::fuzz {

// Little-endian pairs of bytes, one code unit each; an odd last byte is
// dropped. Every unit value, lone surrogates and NUL included, can occur.
inline WideString Utf16FromBytes(const std::uint8_t* data, std::size_t size) {
  WideString text;
  text.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

// The fuzzer keeps the input that made the process abort, so a failed
// property is reported exactly like a crash.
[[noreturn]] inline void PropertyFailed(const char* what, const char* file,
                                        int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace velmora::fuzz

#define FUZZ_CHECK(condition)                                          \
  do {                                                                 \
    if (!(condition))                                                  \
      ::velmora::fuzz::PropertyFailed(#condition, __FILE__, __LINE__); \
  } while (false)

#endif  // VELMORA_TESTS_FUZZ_FUZZ_SUPPORT_H_
