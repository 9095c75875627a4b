#include "app/hibernate_option.h"

#include <string_view>

#include "platform/wide_text.h"

namespace velmora {
namespace {

constexpr std::u16string_view kLongOption = u"-hibernate";
constexpr std::u16string_view kShortOption = u"-h";

}  // namespace

bool ParseHibernateOption(const WideString& arguments) {
  WideString folded = arguments;
  LowerAsciiLetters(folded);

  // Only the first occurrence decides; "-h" is looked for only when
  // "-hibernate" does not occur at all.
  std::size_t token = kLongOption.size();
  std::size_t at = folded.find(kLongOption);
  if (at == WideString::npos) {
    token = kShortOption.size();
    at = folded.find(kShortOption);
    if (at == WideString::npos) return false;
  }
  const std::size_t end = at + token;
  return end == folded.size() || folded[end] == u' ';
}

WideString CommandLineArguments(Platform& platform) {
  const char16_t* command_line = platform.GetCommandLineW();
  if (command_line == nullptr) return {};
  const char16_t* arguments = platform.PathGetArgsW(command_line);
  if (arguments == nullptr) return {};
  return WideString(arguments);
}

}  // namespace velmora
