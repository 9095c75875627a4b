#include "config/filter_list.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "config/config_file.h"
#include "platform/wide_text.h"

namespace velmora {
namespace {

constexpr std::u16string_view kLineBreaks = u"\r\n";

// A line of the text: it ends at `end` (its break, or the end of the
// text when `last`), and the next line starts at `next`. Skipping the break
// and then every blank behind it swallows the LF of a CR LF pair, blank
// lines, and the next line's indentation.
struct LineSpan {
  std::size_t end;
  std::size_t next;
  bool last;
};

LineSpan NextLine(const WideString& text, std::size_t start) {
  const std::size_t line_break = text.find_first_of(kLineBreaks, start);
  if (line_break == WideString::npos) {
    return {text.size(), text.size(), true};
  }
  return {
      line_break,
      std::min(text.find_first_not_of(kBlanks, line_break + 1), text.size()),
      false};
}

// What a line of the filters section stores: the text behind "regexp:" as
// it stands, or a wildcard line's pattern; empty for "regexp:" and blanks.
WideString StoredFilter(const WideString& line, bool& is_regex) {
  is_regex = false;
  if (line.size() > kRegexPrefix.size()) {
    WideString prefix = line.substr(0, kRegexPrefix.size());
    LowerAsciiLetters(prefix);
    if (prefix == kRegexPrefix) {
      WideString filter = line.substr(kRegexPrefix.size());
      TrimBlanks(filter, kTrimBoth);
      is_regex = true;
      return filter;
    }
  }
  return WildcardToPattern(line);
}

}  // namespace

bool IsHeaderLine(const WideString& line) {
  return line.size() >= 2 && line.front() == u'[' && line.back() == u']';
}

std::size_t LineCounter::LineAt(std::size_t offset) {
  const std::size_t end = std::min(offset, text_.size());
  for (; counted_to_ < end; ++counted_to_) {
    // The LF of a CR LF pair ends no line of its own, even when the count
    // stopped between the two last time.
    const char16_t unit = text_[counted_to_];
    if (unit == u'\r' || (unit == u'\n' && (counted_to_ == 0 ||
                                            text_[counted_to_ - 1] != u'\r'))) {
      ++line_;
    }
  }
  return line_;
}

std::size_t LineNumberAt(const WideString& text, std::size_t offset) {
  return LineCounter(text).LineAt(offset);
}

std::size_t CountLines(const WideString& text) {
  if (text.empty()) return 0;
  const std::size_t lines = LineNumberAt(text, text.size());
  return kLineBreaks.find(text.back()) != std::u16string_view::npos ? lines - 1
                                                                    : lines;
}

FilterSet ParseFilterList(const WideString& text, ConfigObserver* observer) {
  FilterSet filters;
  bool in_filters = false;
  // Behind the header that ends the section only an observer is told about
  // the lines; without one the parse stops there.
  bool ended = false;
  // Line numbers are counted only for an observer, from the previous line's
  // start on.
  LineCounter lines(text);

  // The unread text is text[pos, end): moving `pos` stands for cutting each
  // line from the front, which would copy the rest of a 16 MiB text once per
  // line.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t offset = pos;
    const LineSpan span = NextLine(text, offset);
    WideString line = text.substr(offset, span.end - offset);
    // The last line, with no break behind it, is taken untrimmed.
    if (!span.last) TrimBlanks(line, kTrimBoth);
    const bool last_line = span.last;
    pos = span.next;
    ConfigLine report;
    auto tell = [&](LineKind kind) {
      if (!observer) return;
      report.offset = offset;
      report.number = lines.LineAt(offset);
      report.text = line;
      report.kind = kind;
      if (last_line && kind != LineKind::kEmpty && kind != LineKind::kComment) {
        WideString trimmed = line;
        report.kept_blanks = TrimBlanks(trimmed, kTrimBoth) != line;
      }
      if (ended) {
        observer->OnLineAfterSection(report);
      } else {
        observer->OnLine(report);
      }
    };

    if (line.empty()) {
      tell(LineKind::kEmpty);
      continue;
    }
    if (line.front() == u'#' || line.front() == u';') {
      tell(LineKind::kComment);
      continue;
    }
    if (ended) {
      tell(LineKind::kAfterSection);
      continue;
    }
    if (IsHeaderLine(line)) {
      report.header_name = line.substr(1, line.size() - 2);
      LowerAsciiLetters(report.header_name);
      if (in_filters) {
        tell(LineKind::kEndHeader);
        if (!observer) break;
        ended = true;
        continue;
      }
      in_filters = report.header_name == kFiltersSection;
      tell(in_filters ? LineKind::kFiltersHeader : LineKind::kOtherHeader);
      continue;
    }
    if (!in_filters) {
      tell(LineKind::kOutsideSection);
      continue;
    }

    bool is_regex = false;
    WideString filter = StoredFilter(line, is_regex);
    if (filter.empty()) {
      tell(LineKind::kEmptyRegex);
      continue;
    }
    report.inserted = filters.insert(filter).second;
    report.stored = std::move(filter);
    tell(is_regex ? LineKind::kRegexFilter : LineKind::kWildcardFilter);
  }
  return filters;
}

FilterSet LoadFilterList(Platform& platform, const WideString& path,
                         ConfigObserver* observer) {
  if (observer) observer->OnConfigPath(path);
  WideString text = ReadConfigText(platform, path, observer);
  if (observer) observer->OnText(text);
  FilterSet filters = ParseFilterList(text, observer);
  if (observer) observer->OnParsed(std::move(text));
  return filters;
}

std::optional<ConfigLine> FindFilterLine(const WideString& text,
                                         const WideString& pattern) {
  class Finder : public ConfigObserver {
   public:
    explicit Finder(const WideString& pattern) : pattern_(pattern) {}
    void OnLine(const ConfigLine& line) override {
      if (!found && line.inserted && line.stored == pattern_) found = line;
    }
    const WideString& pattern_;
    std::optional<ConfigLine> found;
  };
  Finder finder(pattern);
  ParseFilterList(text, &finder);
  return finder.found;
}

}  // namespace velmora
