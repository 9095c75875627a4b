#include "tools/check/shared/json_writer.h"

#include <cstdio>
#include <utility>

#include "platform/text_codec.h"

namespace velmora::check {

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == u'\n') {
      out += "\\n";
    } else if (unit == u'\r') {
      out += "\\r";
    } else if (unit == u'\t') {
      out += "\\t";
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
               text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += EncodeUtf8(text.substr(i, 2));
      ++i;
    } else if (unit < 0x20 || (unit >= 0xD800 && unit <= 0xDFFF)) {
      // A control character, or a surrogate without its other half.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned{unit});
      out += escape;
    } else {
      out += EncodeUtf8(text.substr(i, 1));
    }
  }
  return out + "\"";
}

void JsonWriter::BeginObject() { Open('{'); }

void JsonWriter::BeginObject(const char* key) {
  Key(key);
  Open('{');
}

void JsonWriter::EndObject() { Close('}'); }

void JsonWriter::BeginArray() { Open('['); }

void JsonWriter::BeginArray(const char* key) {
  Key(key);
  Open('[');
}

void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::String(std::u16string_view text) { Raw(JsonString(text)); }

void JsonWriter::String(const char* key, std::u16string_view text) {
  Key(key);
  String(text);
}

void JsonWriter::Text(std::string_view text) {
  Raw(JsonString(DecodeUtf8(text)));
}

void JsonWriter::Text(const char* key, std::string_view text) {
  Key(key);
  Text(text);
}

void JsonWriter::Bool(bool value) { Raw(value ? "true" : "false"); }

void JsonWriter::Bool(const char* key, bool value) {
  Key(key);
  Bool(value);
}

void JsonWriter::Unsigned(const char* key, std::uint64_t value) {
  Key(key);
  Raw(std::to_string(value));
}

void JsonWriter::Null() { Raw("null"); }

void JsonWriter::StringOrNull(const char* key, bool present,
                              std::u16string_view text) {
  OrNull(key, present, [&] { String(text); });
}

void JsonWriter::TextOrNull(const char* key, bool present,
                            std::string_view text) {
  OrNull(key, present, [&] { Text(text); });
}

void JsonWriter::UnsignedOrNull(const char* key, bool present,
                                std::uint64_t value) {
  OrNull(key, present, [&] { Raw(std::to_string(value)); });
}

std::string JsonWriter::Take() { return std::move(out_) + "\n"; }

void JsonWriter::Key(const char* key) {
  Text(key);
  out_ += ':';
  first_ = true;  // the value follows without a comma
}

void JsonWriter::Open(char bracket) {
  Separate();
  out_ += bracket;
  first_ = true;
}

void JsonWriter::Close(char bracket) {
  out_ += bracket;
  first_ = false;
}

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
