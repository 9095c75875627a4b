#include "tools/check/shared/plain_words.h"

#include "platform/text_codec.h"

namespace velmora::check {

std::string U8(std::u16string_view text) { return EncodeUtf8(text); }

std::string Quoted(std::u16string_view text) { return "\"" + U8(text) + "\""; }

std::string Number(std::size_t n) { return std::to_string(n); }

std::string Plural(std::size_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

}  // namespace velmora::check
