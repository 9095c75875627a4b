#include "config/load_configuration.h"

#include <algorithm>
#include <string_view>

#include "app/hibernate_option.h"
#include "config/config_text.h"

namespace velmora {
namespace {

constexpr std::u16string_view kLineBreaks = u"\r\n";
constexpr std::u16string_view kBlanks = u" \t\r\n";
constexpr std::u16string_view kFiltersSection = u"filters";
constexpr std::u16string_view kRegexPrefix = u"regexp:";
// Star, question mark, and the twelve characters that stand for themselves
// once escaped.
constexpr std::u16string_view kWildcardSpecials = u"*?\\|.^$+()[]{}";

}  // namespace

bool IsBlank(char16_t unit) {
  return kBlanks.find(unit) != std::u16string_view::npos;
}

void LowerAsciiLetters(WideString& text) {
  for (char16_t& unit : text) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 0x20);
  }
}

WideString& TrimBlanks(WideString& text, TrimMode mode) {
  if (text.empty()) return text;
  if (mode & kTrimLeft) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    text.erase(0, first);  // npos erases everything
  }
  if (mode & kTrimRight) {
    const std::size_t last = text.find_last_not_of(kBlanks);
    text.erase(last == WideString::npos ? 0 : last + 1);
  }
  return text;
}

WideString WildcardToPattern(WideString line) {
  if (line.find_first_of(kWildcardSpecials) == WideString::npos) return line;
  // Built anew rather than edited in place: inserting into the line would
  // move its tail once per special character, which a long line full of
  // dots turns into hours.
  WideString pattern;
  pattern.reserve(line.size() + line.size() / 2);
  for (const char16_t unit : line) {
    switch (unit) {
      case u'*':
        pattern += u".*";
        break;
      case u'?':
        pattern += u'.';
        break;
      default:
        if (kWildcardSpecials.find(unit) != std::u16string_view::npos) {
          pattern += u'\\';
        }
        pattern += unit;
        break;
    }
  }
  return pattern;
}

void SuspendGuard::LoadConfiguration(Platform& platform,
                                     ConfigObserver* observer) {
  LoadConfigurationFrom(platform, ConfigFilePath(platform), observer);
}

void SuspendGuard::LoadConfigurationFrom(Platform& platform,
                                         const WideString& path,
                                         ConfigObserver* observer) {
  filters.clear();
  hibernate = false;

  if (observer) observer->OnConfigPath(path);
  WideString text = ReadConfigText(platform, path, observer);
  if (observer) observer->OnText(text);
  bool in_filters = false;

  // The unread text is text[pos, end): moving `pos` stands for cutting each
  // line from the front, which would copy the rest of a 16 MiB text once per
  // line.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t offset = pos;
    WideString line;
    const std::size_t line_break = text.find_first_of(kLineBreaks, pos);
    if (line_break == WideString::npos) {
      // The last line, with no break behind it, is taken untrimmed.
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, line_break - pos);
      TrimBlanks(line, kTrimBoth);
      // Skipping the break and then every blank behind it swallows the LF
      // of a CR LF pair, blank lines, and the next line's indentation.
      pos = std::min(text.find_first_not_of(kBlanks, line_break + 1),
                     text.size());
    }
    auto report = [&](LineKind kind, const WideString& stored = {},
                      bool inserted = false) {
      if (observer) observer->OnLine(offset, line, kind, stored, inserted);
    };

    if (line.empty()) {
      report(LineKind::kEmpty);
      continue;
    }
    if (line.front() == u'#' || line.front() == u';') {
      report(LineKind::kComment);
      continue;
    }
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
      if (in_filters) {
        report(LineKind::kEndHeader);
        break;
      }
      WideString name = line.substr(1, line.size() - 2);
      LowerAsciiLetters(name);
      in_filters = name == kFiltersSection;
      report(in_filters ? LineKind::kFiltersHeader : LineKind::kOtherHeader);
      continue;
    }
    if (!in_filters) {
      report(LineKind::kOutsideSection);
      continue;
    }

    WideString filter = line;
    bool is_regex = false;
    if (filter.size() > kRegexPrefix.size()) {
      WideString prefix = filter.substr(0, kRegexPrefix.size());
      LowerAsciiLetters(prefix);
      if (prefix == kRegexPrefix) {
        filter.erase(0, kRegexPrefix.size());
        TrimBlanks(filter, kTrimBoth);
        is_regex = true;
      }
    }
    if (filter.empty()) {
      report(LineKind::kEmptyRegex);
      continue;
    }
    if (!is_regex) filter = WildcardToPattern(std::move(filter));
    const bool inserted = filters.insert(filter).second;
    report(is_regex ? LineKind::kRegexFilter : LineKind::kWildcardFilter,
           filter, inserted);
  }

  // The command line is read on every path out of the parse, whatever the
  // file held or whether it existed.
  const WideString arguments = CommandLineArguments(platform);
  if (ParseHibernateOption(arguments)) hibernate = true;
  if (observer) observer->OnArguments(arguments, hibernate);
}

}  // namespace velmora
