// DecodeConfigBytes over arbitrary file contents.
//
// The bytes are copied into a buffer of exactly count + 2 bytes, the two
// zero bytes the decoder is promised, so AddressSanitizer reports any read
// beyond them.
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "config/config_file.h"
#include "fuzz_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/text_codec.h"

namespace velmora {
namespace {

bool HasLoneSurrogate(const WideString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        return true;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace velmora;
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return 0;
  auto buffer = std::make_unique<std::uint8_t[]>(size + 2);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  buffer[size] = 0;
  buffer[size + 1] = 0;
  const auto count = static_cast<std::int32_t>(size);

  FakePlatform platform;
  const WideString text = DecodeConfigBytes(platform, buffer.get(), count);

  // The text ends at the first zero, and no encoding yields more units than
  // there are bytes.
  FUZZ_CHECK(text.find(u'\0') == WideString::npos);
  FUZZ_CHECK(text.size() <= size);
  // Nothing else is touched: decoding opens nothing.
  FUZZ_CHECK(platform.opened_handles.empty());

  const bool utf8 =
      size > 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
  if (utf8) {
    // Malformed UTF-8 becomes U+FFFD, never a lone surrogate, so the text
    // survives a round trip through UTF-8 unchanged.
    FUZZ_CHECK(!HasLoneSurrogate(text));
    FUZZ_CHECK(DecodeUtf8(EncodeUtf8(text)) == text);
  }
  const bool utf16_le = size > 2 && data[0] == 0xFF && data[1] == 0xFE;
  const bool utf16_be = size > 2 && data[0] == 0xFE && data[1] == 0xFF;
  if (utf16_le || utf16_be) {
    // Reference: the units one by one, an odd last byte paired with a zero.
    WideString expected;
    for (std::size_t i = 2; i < size; i += 2) {
      const unsigned a = data[i];
      const unsigned b = i + 1 < size ? data[i + 1] : 0;
      const char16_t unit =
          static_cast<char16_t>(utf16_le ? (b << 8 | a) : (a << 8 | b));
      if (unit == 0) break;
      expected += unit;
    }
    FUZZ_CHECK(text == expected);
  }
  if (!utf8 && !utf16_le && !utf16_be) {
    // The fake's ANSI code page is ISO-8859-1: one unit per byte up to the
    // first zero byte.
    const std::size_t end =
        std::strlen(reinterpret_cast<const char*>(buffer.get()));
    FUZZ_CHECK(text ==
               DecodeLatin1({reinterpret_cast<const char*>(data), end}));
  }
  return 0;
}
