// A small JSON writer for the report: it separates values and quotes keys,
// and keeps a lone surrogate in a path as its \u escape.
#ifndef VELMORA_TOOLS_CHECK_JSON_WRITER_H_
#define VELMORA_TOOLS_CHECK_JSON_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::check {

// A JSON string literal for `text`, quotes included. Strings are UTF-8; a
// lone surrogate is written as its \u escape so that nothing is lost.
std::string JsonString(std::u16string_view text);

// Writes one JSON document: Begin and End a bracket, a Key before each
// member's value; the commas come by themselves.
class JsonWriter {
 public:
  void Begin(char bracket);
  void End(char bracket);
  void Key(const char* key);
  void String(std::u16string_view text);
  void Ascii(const char* text);
  void Utf8(const std::string& text);
  void Bool(bool value);
  void Unsigned(std::size_t value);
  void Null();
  // The document, ending in a line break.
  std::string Take();

 private:
  void Raw(const std::string& text);
  void Separate();
  std::string out_;
  bool first_ = true;
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_JSON_WRITER_H_
