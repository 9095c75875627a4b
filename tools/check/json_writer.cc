#include "tools/check/json_writer.h"

#include <cstdio>
#include <utility>

#include "platform/text_codec.h"

namespace velmora::check {

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char escape[8];
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == u'\n') {
      out += "\\n";
    } else if (unit == u'\r') {
      out += "\\r";
    } else if (unit == u'\t') {
      out += "\\t";
    } else if (unit < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      out += escape;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
               text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += EncodeUtf8(text.substr(i, 2));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      out += escape;
    } else {
      out += EncodeUtf8(text.substr(i, 1));
    }
  }
  return out + "\"";
}

void JsonWriter::Begin(char bracket) {
  Separate();
  out_ += bracket;
  first_ = true;
}

void JsonWriter::End(char bracket) {
  out_ += bracket;
  first_ = false;
}

void JsonWriter::Key(const char* key) {
  Separate();
  out_ += JsonString(
      std::u16string(key, key + std::char_traits<char>::length(key)));
  out_ += ':';
  first_ = true;  // the value follows without a comma
}

void JsonWriter::String(std::u16string_view text) { Raw(JsonString(text)); }

void JsonWriter::Ascii(const char* text) {
  Raw(JsonString(
      std::u16string(text, text + std::char_traits<char>::length(text))));
}

void JsonWriter::Utf8(const std::string& text) {
  Raw(JsonString(DecodeUtf8(text)));
}

void JsonWriter::Bool(bool value) { Raw(value ? "true" : "false"); }

void JsonWriter::Unsigned(std::size_t value) { Raw(std::to_string(value)); }

void JsonWriter::Null() { Raw("null"); }

std::string JsonWriter::Take() { return std::move(out_) + "\n"; }

void JsonWriter::Raw(const std::string& text) {
  Separate();
  out_ += text;
  first_ = false;
}

void JsonWriter::Separate() {
  if (!first_) out_ += ',';
  first_ = false;
}

}  // namespace velmora::check
