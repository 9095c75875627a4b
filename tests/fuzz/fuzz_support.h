// Shared by the fuzz targets: turning fuzzer bytes into UTF-16 text and
// failing loudly when a property does not hold.
#ifndef VELMORA_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define VELMORA_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/types.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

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

// The text before the first U+FFFF and the text behind it (empty when there
// is none): how the two-input targets take a path and a pattern from one
// fuzzer input.
struct SplitInput {
  WideString first;
  WideString second;
};
inline SplitInput SplitAtFFFF(const WideString& input) {
  const std::size_t split = input.find(u'\xFFFF');
  if (split == WideString::npos) return {input, WideString()};
  return {input.substr(0, split), input.substr(split + 1)};
}

// True when the engine gives up on `pattern` against `subject` at one of its
// own limits (match, depth or heap) rather than finding or ruling out a
// match. Velmora counts such a search as no match; the properties need to
// tell the two apart.
inline bool EngineGivesUp(const WideString& subject,
                          const WideString& pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code_16* code = pcre2_compile_16(
      reinterpret_cast<PCRE2_SPTR16>(pattern.c_str()), pattern.size(),
      PCRE2_CASELESS, &error, &offset, nullptr);
  if (code == nullptr) return false;
  pcre2_match_data_16* data =
      pcre2_match_data_create_from_pattern_16(code, nullptr);
  const int result =
      pcre2_match_16(code, reinterpret_cast<PCRE2_SPTR16>(subject.c_str()),
                     subject.size(), 0, 0, data, nullptr);
  pcre2_match_data_free_16(data);
  pcre2_code_free_16(code);
  return result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
         result == PCRE2_ERROR_HEAPLIMIT;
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
