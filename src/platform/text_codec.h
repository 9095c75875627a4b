// Byte-to-UTF-16 conversions for providers that are not Windows.
#ifndef VELMORA_PLATFORM_TEXT_CODEC_H_
#define VELMORA_PLATFORM_TEXT_CODEC_H_

#include <string>
#include <string_view>

namespace velmora {

// Decodes UTF-8. Every maximal ill-formed subsequence (a stray continuation
// byte, a truncated sequence, an overlong form, an encoded surrogate, a value
// above U+10FFFF) becomes one U+FFFD, as a converter without flags does.
std::u16string DecodeUtf8(std::string_view bytes);

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

// Decodes ISO-8859-1: every byte is the code point of the same value.
std::u16string DecodeLatin1(std::string_view bytes);

// The MultiByteToWideChar contract over an already chosen decoder: resolves
// `multi_byte_len` -1 to "through the first zero byte", decodes, and either
// reports the units needed (`wide_len` 0) or copies them into `wide`.
// Returns 0 when the input is null, a length is invalid or `wide_len` is too
// small.
int ConvertMultiByte(std::u16string (*decode)(std::string_view),
                     const char* multi_byte, int multi_byte_len, char16_t* wide,
                     int wide_len);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_TEXT_CODEC_H_
