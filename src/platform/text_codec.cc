#include "platform/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velmora {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      // Paths and configuration text are mostly ASCII: a whole run of it is
      // widened at once rather than unit by unit.
      std::size_t end = i + 1;
      while (end < n && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      std::copy(bytes.begin() + i, bytes.begin() + end, out.begin() + at);
      i = end;
      continue;
    }
    // Lead byte: how many continuation bytes follow, and the permitted range
    // of the first one (which rules out overlongs, surrogates and values
    // above U+10FFFF without decoding first).
    int needed = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
      c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      c = b0 & 0x0F;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      c = b0 & 0x07;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= n) {
        complete = false;
        break;
      }
      const auto b = static_cast<unsigned char>(bytes[j]);
      if (b < low || b > high) {
        complete = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
      c = (c << 6) | (b & 0x3F);
    }
    if (complete) {
      AppendCodePoint(out, c);
    } else {
      out.push_back(kReplacement);  // one for the whole maximal subpart
    }
    i = j;
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string DecodeLatin1(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  std::transform(bytes.begin(), bytes.end(), out.begin(),
                 [](char b) { return static_cast<unsigned char>(b); });
  return out;
}

int ConvertMultiByte(std::u16string (*decode)(std::string_view),
                     const char* multi_byte, int multi_byte_len, char16_t* wide,
                     int wide_len) {
  if (multi_byte == nullptr || multi_byte_len == 0 || multi_byte_len < -1 ||
      wide_len < 0) {
    return 0;
  }
  const std::size_t length = multi_byte_len == -1
                                 ? std::strlen(multi_byte) + 1
                                 : static_cast<std::size_t>(multi_byte_len);
  const std::u16string units = decode(std::string_view(multi_byte, length));
  if (units.size() >
      static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return 0;
  }
  const int count = static_cast<int>(units.size());
  if (wide_len == 0) return count;
  if (wide == nullptr || wide_len < count) return 0;
  std::copy(units.begin(), units.end(), wide);
  return count;
}

}  // namespace velmora
