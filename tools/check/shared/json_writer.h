// A small JSON writer for the report: it separates values and quotes keys,
// and keeps a lone surrogate in a path as its \u escape.
#ifndef VELMORA_TOOLS_CHECK_SHARED_JSON_WRITER_H_
#define VELMORA_TOOLS_CHECK_SHARED_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::check {

// A JSON string literal for `text`, quotes included. Strings are UTF-8; a
// lone surrogate is written as its \u escape so that nothing is lost.
std::string JsonString(std::u16string_view text);

// Writes one JSON document; the commas come by themselves. A value stands
// alone (at the top, in an array) or behind its key in an object: each
// writer comes in both forms.
class JsonWriter {
 public:
  // The key of the object member whose value is written next.
  void Key(const char* key);

  void BeginObject();
  void BeginObject(const char* key);
  void EndObject();
  void BeginArray();
  void BeginArray(const char* key);
  void EndArray();

  void String(std::u16string_view text);  // UTF-16, as from the system
  void String(const char* key, std::u16string_view text);
  void Text(std::string_view text);  // UTF-8: our words, PCRE2's, logind's
  void Text(const char* key, std::string_view text);
  void Bool(bool value);
  void Bool(const char* key, bool value);
  void Unsigned(const char* key, std::uint64_t value);
  void Null();

  // "key": null when the value is not `present`, else what `write()`
  // writes (one value, without a key).
  template <typename Write>
  void OrNull(const char* key, bool present, Write&& write) {
    Key(key);
    if (present) {
      write();
    } else {
      Null();
    }
  }
  void StringOrNull(const char* key, bool present, std::u16string_view text);
  void TextOrNull(const char* key, bool present, std::string_view text);
  void UnsignedOrNull(const char* key, bool present, std::uint64_t value);

  // The document, ending in a line break.
  std::string Take();

 private:
  void Open(char bracket);
  void Close(char bracket);
  void Raw(const std::string& text);
  void Separate();

  std::string out_;
  bool first_ = true;  // nothing written yet at this level: no comma
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_SHARED_JSON_WRITER_H_
