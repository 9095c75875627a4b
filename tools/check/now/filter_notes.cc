#include "tools/check/now/filter_notes.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "config/filter_list.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace velmora::check {
namespace {

constexpr char16_t kByteOrderMark = u'\uFEFF';

Note MakeNote(NoteKind kind, std::size_t line = 0, WideString text = {},
              std::size_t count = 0) {
  Note note;
  note.kind = kind;
  note.line = line;
  note.text = std::move(text);
  note.count = count;
  return note;
}

// The note on a line that starts with a stray byte-order mark, if any.
std::optional<NoteKind> ByteOrderMarkNote(const ConfigLine& l) {
  if (l.text.empty() || l.text.front() != kByteOrderMark) return std::nullopt;
  const std::size_t visible = l.text.find_first_not_of(kByteOrderMark);
  WideString rest =
      visible == WideString::npos ? WideString{} : l.text.substr(visible);
  if (IsHeaderLine(TrimBlanks(rest, kTrimBoth))) return NoteKind::kHiddenHeader;
  if (IsFilterLine(l)) return NoteKind::kStrayByteOrderMark;
  return std::nullopt;
}

bool StartsWithDrive(std::u16string_view text) {
  return text.size() >= 3 &&
         ((text[0] >= u'a' && text[0] <= u'z') ||
          (text[0] >= u'A' && text[0] <= u'Z')) &&
         text[1] == u':' && (text[2] == u'\\' || text[2] == u'/');
}

bool EndsWithScriptExtension(std::u16string_view filter, PathStyle style) {
  static constexpr std::u16string_view kPosix[] = {
      u".py", u".sh", u".pl", u".rb", u".js", u".php", u".lua", u".bash"};
  static constexpr std::u16string_view kWindows[] = {
      u".py", u".pyw", u".ps1", u".bat", u".cmd", u".vbs", u".js"};
  WideString tail(filter);
  while (!tail.empty() && (tail.back() == u'$' || tail.back() == u'*')) {
    tail.pop_back();
  }
  LowerAsciiLetters(tail);
  auto ends = [&](auto& list) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](std::u16string_view ext) {
                         return tail.size() > ext.size() &&
                                std::u16string_view(tail).ends_with(ext);
                       });
  };
  return style == PathStyle::kPosix ? ends(kPosix) : ends(kWindows);
}

// The edits (a letter added, removed, changed, or two swapped) that turn
// `a` into `b`, counted up to 2.
std::size_t EditsUpToTwo(std::u16string_view a, std::u16string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return 2;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == b.size()) return 0;
  std::u16string_view a_rest = a.substr(i), b_rest = b.substr(i);
  if (a.size() < b.size()) return b_rest.substr(1) == a_rest ? 1 : 2;
  if (a_rest.substr(1) == b_rest.substr(1)) return 1;  // changed
  const bool swapped = a_rest.size() >= 2 && a_rest[0] == b_rest[1] &&
                       a_rest[1] == b_rest[0] &&
                       a_rest.substr(2) == b_rest.substr(2);
  return swapped ? 1 : 2;
}

// A header meant as [filters] that is another section: a letter off, or
// blanks inside the name ("[Filter]", "[fitlers]", "[filter s]").
bool MisspeltFiltersHeader(const WideString& name) {
  WideString letters;
  for (char16_t c : name) {
    if (!IsBlank(c)) letters.push_back(c);
  }
  if (letters == kFiltersSection) return true;
  return EditsUpToTwo(letters, kFiltersSection) == 1;
}

// "name=value" or "name = value", where the name is a word, as settings
// are written in other INI files.
bool LooksLikeSetting(std::u16string_view filter) {
  std::size_t i = 0;
  auto word = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
  };
  while (i < filter.size() && word(filter[i])) ++i;
  if (i == 0 || !((filter[0] >= u'a' && filter[0] <= u'z') ||
                  (filter[0] >= u'A' && filter[0] <= u'Z'))) {
    return false;
  }
  while (i < filter.size() && IsBlank(filter[i])) ++i;
  return i + 1 < filter.size() && filter[i] == u'=';
}

// Whether `filter` holds "%NAME%", the way Windows writes an environment
// variable to be expanded ("%ProgramFiles%", "%ProgramFiles(x86)%").
bool HoldsEnvironmentVariable(std::u16string_view filter) {
  auto name = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= u'0' && c <= u'9') || c == u'_' || c == u'(' || c == u')';
  };
  for (std::size_t open = filter.find(u'%'); open != std::u16string_view::npos;
       open = filter.find(u'%', open + 1)) {
    std::size_t end = open + 1;
    while (end < filter.size() && name(filter[end])) ++end;
    if (end > open + 1 && end < filter.size() && filter[end] == u'%') {
      return true;
    }
  }
  return false;
}

// Whether `bytes` are UTF-8 throughout: decoding them and encoding the text
// again gives them back, which no ill-formed sequence survives.
bool IsUtf8(std::string_view bytes) {
  return EncodeUtf8(DecodeUtf8(bytes)) == bytes;
}

// Line `number` (1-based) of `text`, where CR LF, LF and CR each end one.
WideString LineOf(const WideString& text, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < number; ++n) {
    const std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == WideString::npos) return {};
    start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
  return text.substr(start, text.find_first_of(u"\r\n", start) - start);
}

}  // namespace

bool IsFilterLine(const ConfigLine& line) {
  return line.kind == LineKind::kRegexFilter ||
         line.kind == LineKind::kWildcardFilter;
}

std::vector<Note> LayoutNotes(const std::vector<ConfigLine>& lines,
                              std::size_t lines_after_section, bool has_text) {
  std::vector<Note> notes;
  std::size_t outside = 0, first_outside = 0;
  bool seen_filters_header = false;
  for (const ConfigLine& l : lines) {
    auto add = [&](NoteKind kind, std::size_t count = 0) {
      notes.push_back(MakeNote(kind, l.number, l.text, count));
    };
    if (l.kind == LineKind::kFiltersHeader) seen_filters_header = true;
    if (std::optional<NoteKind> mark = ByteOrderMarkNote(l)) add(*mark);
    if (l.kind == LineKind::kOtherHeader) {
      WideString name = l.header_name;
      if (TrimBlanks(name, kTrimBoth) == kFiltersSection) {
        add(NoteKind::kSpacedFiltersHeader);
      } else if (MisspeltFiltersHeader(l.header_name)) {
        add(NoteKind::kMisspeltHeader);
      }
    }
    if (l.kind == LineKind::kEndHeader) {
      add(l.header_name == kFiltersSection ? NoteKind::kSecondFiltersHeader
                                           : NoteKind::kSectionEnd,
          lines_after_section);
    }
    if (l.kind == LineKind::kEmptyRegex) add(NoteKind::kEmptyRegex);
    if (l.kind == LineKind::kOutsideSection) {
      if (outside++ == 0) first_outside = l.number;
    }
    if (l.kept_blanks) add(NoteKind::kTrailingBlanks);
  }
  if (has_text && !seen_filters_header) {
    notes.push_back(MakeNote(NoteKind::kNoFiltersSection));
  }
  if (outside > 0) {
    notes.push_back(
        MakeNote(NoteKind::kLinesOutsideSection, first_outside, {}, outside));
  }
  return notes;
}

std::optional<NoteKind> LintFilter(std::u16string_view filter, bool regex,
                                   PathStyle style) {
  if (!regex && LooksLikeSetting(filter)) return NoteKind::kKeyValue;
  if (filter.size() >= 2 &&
      (filter.front() == u'"' || filter.front() == u'\'') &&
      filter.back() == filter.front()) {
    return NoteKind::kQuoted;
  }
  for (std::size_t i = 1; i < filter.size(); ++i) {
    if ((filter[i] == u'#' || filter[i] == u';') && IsBlank(filter[i - 1])) {
      return NoteKind::kInlineComment;
    }
  }
  // A regular expression anchored at the start says where the path begins.
  std::u16string_view start = filter;
  if (regex && start.starts_with(u'^')) start.remove_prefix(1);
  if (start.starts_with(u'~')) return NoteKind::kLeadingTilde;
  if (HoldsEnvironmentVariable(filter)) return NoteKind::kEnvironmentVariable;
  if (style == PathStyle::kPosix) {
    if (StartsWithDrive(start) ||
        (!regex && filter.find(u'\\') != std::u16string_view::npos) ||
        (regex && filter.find(u"\\\\") != std::u16string_view::npos)) {
      return NoteKind::kOtherSystemPath;
    }
  } else if (filter.find(u'/') != std::u16string_view::npos) {
    return NoteKind::kOtherSystemPath;
  }
  if (EndsWithScriptExtension(filter, style)) return NoteKind::kScript;
  if (!regex && filter.find(u"**") != std::u16string_view::npos) {
    return NoteKind::kStarRun;
  }
  return std::nullopt;
}

std::vector<Note> FilterNotes(const ConfigLine& line, PathStyle style) {
  std::vector<Note> notes;
  const bool regex = line.kind == LineKind::kRegexFilter;
  if (auto kind = LintFilter(regex ? line.stored : line.text, regex, style)) {
    Note note = MakeNote(*kind, line.number, line.text);
    note.style = style;
    notes.push_back(std::move(note));
  }
  // A wildcard is written to match text like itself; an engine that gives
  // up even there gives up on real paths too.
  if (!regex) {
    const SearchOutcome self =
        CompiledPattern::Compile(line.stored).SearchWithOutcome(line.text);
    if (auto limit =
            EngineLimitNote(line.number, line.text, line.text, self, style)) {
      notes.push_back(std::move(*limit));
    }
  }
  return notes;
}

std::optional<Note> AnsiReadingNote(std::string_view bytes,
                                    const std::vector<ConfigLine>& lines,
                                    PathStyle style) {
  // The decoder stops at the first zero byte, as Velmora's does.
  bytes = bytes.substr(0, bytes.find('\0'));
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
  if (ascii || !IsUtf8(bytes)) return std::nullopt;
  const WideString meant = DecodeUtf8(bytes);
  // A filter line shows best what the reading does; any other line will do.
  const ConfigLine* shown = nullptr;
  WideString shown_meant;
  for (const ConfigLine& l : lines) {
    WideString line = LineOf(meant, l.number);
    if (!l.kept_blanks) TrimBlanks(line, kTrimBoth);
    if (line == l.text) continue;
    if (shown == nullptr || (IsFilterLine(l) && !IsFilterLine(*shown))) {
      shown = &l;
      shown_meant = std::move(line);
    }
    if (IsFilterLine(*shown)) break;
  }
  if (shown == nullptr) return std::nullopt;
  Note note =
      MakeNote(NoteKind::kUtf8WithoutSignature, shown->number, shown->text);
  note.subject = std::move(shown_meant);
  note.style = style;
  return note;
}

std::optional<Note> EngineLimitNote(std::size_t line, const WideString& text,
                                    const WideString& subject,
                                    SearchOutcome outcome, PathStyle style) {
  if (outcome == SearchOutcome::kMatch || outcome == SearchOutcome::kNoMatch) {
    return std::nullopt;
  }
  Note note = MakeNote(NoteKind::kEngineLimit, line, text);
  note.style = style;
  note.subject = subject;
  note.outcome = outcome;
  return note;
}

}  // namespace velmora::check
