#include "platform/linux/linux_formats.h"

#include <algorithm>
#include <cstdint>

#include "platform/text_codec.h"

namespace velmora {
namespace linux_formats {

namespace {

std::size_t Length(const char16_t* text) {
  return std::char_traits<char16_t>::length(text);
}

}  // namespace

std::u16string BuildCommandLine(int argc, const char* const* argv) {
  std::u16string line = u"\"";
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    // A quote inside the name would end the quoted run early and let a blank
    // of the path start the arguments; no path needs one to be found again.
    for (char16_t unit : DecodeUtf8(argv[0])) {
      if (unit != u'"') line.push_back(unit);
    }
  }
  line.push_back(u'"');
  if (argc > 1 && argv != nullptr) {
    line.push_back(u' ');
    line += JoinArguments(argc - 1, argv + 1);
  }
  return line;
}

std::u16string JoinArguments(int count, const char* const* args) {
  std::u16string joined;
  for (int i = 0; args != nullptr && i < count; ++i) {
    if (i > 0) joined.push_back(u' ');
    if (args[i] != nullptr) joined += DecodeUtf8(args[i]);
  }
  return joined;
}

const char16_t* FindArguments(const char16_t* command_line) {
  if (command_line == nullptr) return nullptr;
  bool quoted = false;
  const char16_t* p = command_line;
  for (; *p != u'\0'; ++p) {
    if (*p == u'"') quoted = !quoted;
    if (*p == u' ' && !quoted) return p + 1;
  }
  return p;
}

bool RemoveFileSpec(char16_t* path) {
  if (path == nullptr) return false;
  const std::u16string_view text(path, Length(path));
  const std::size_t slash = text.rfind(u'/');
  if (slash == std::u16string_view::npos) {
    if (text.empty()) return false;
    path[0] = u'\0';
    return true;
  }
  // The root is a directory of its own and keeps its slash.
  const std::size_t cut = slash == 0 ? 1 : slash;
  if (cut == text.size()) return false;
  path[cut] = u'\0';
  return true;
}

bool AppendPath(char16_t* path, const char16_t* more) {
  if (path == nullptr || more == nullptr) return false;
  std::u16string result(path, Length(path));
  std::u16string_view tail(more, Length(more));
  while (!tail.empty() && tail.front() == u'/') tail.remove_prefix(1);
  if (!result.empty() && result.back() != u'/' && !tail.empty()) {
    result.push_back(u'/');
  }
  result.append(tail);
  if (result.size() + 1 > kMaxPath) return false;
  std::copy(result.begin(), result.end(), path);
  path[result.size()] = u'\0';
  return true;
}

DWORD CopyTruncated(std::u16string_view text, char16_t* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
  std::copy_n(text.begin(), length, out);
  out[length] = u'\0';
  return static_cast<DWORD>(length);
}

std::optional<DWORD> ParseProcEntryName(std::string_view name) {
  if (name.empty() || name.size() > 10 || name.front() == '0') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<DWORD>(value);
}

std::string_view ImagePathFromLink(std::string_view link,
                                   bool link_names_image) {
  if (link_names_image || !link.ends_with(kDeletedSuffix)) return link;
  link.remove_suffix(kDeletedSuffix.size());
  return link;
}

}  // namespace linux_formats
}  // namespace velmora
