#include "tools/check/now/filter_notes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::check {
namespace {

// One filter in, the note it deserves or none.
TEST(LintFilterTest, OneLineInTheNoteOrNone) {
  constexpr PathStyle kPosix = PathStyle::kPosix;
  constexpr PathStyle kWindows = PathStyle::kWindows;
  struct Case {
    std::u16string_view filter;  // behind "regexp:" when `regex`
    bool regex;
    PathStyle style;
    std::optional<NoteKind> note;
  };
  const Case cases[] = {
      // Ordinary working filters: no note.
      {u"/usr/bin/vlc", false, kPosix, std::nullopt},
      {u"*/steam/*", false, kPosix, std::nullopt},
      {u"/home/*/Games/*", false, kPosix, std::nullopt},
      {u"^/opt/(backup|sync)/", true, kPosix, std::nullopt},
      {u"vlc", false, kPosix, std::nullopt},
      {u"C:\\Program Files\\VideoLAN\\VLC\\vlc.exe", false, kWindows,
       std::nullopt},
      {u"\\\\vlc\\.exe$", true, kWindows, std::nullopt},
      {u"a#b", false, kPosix, std::nullopt},  // no blank before '#'
      {u"/opt/x/py", false, kPosix, std::nullopt},
      {u"^/usr/bin/python3", true, kPosix, std::nullopt},
      {u"*", false, kPosix, std::nullopt},
      // A path for the other system.
      {u"C:\\Program Files\\VideoLAN\\VLC\\vlc.exe", false, kPosix,
       NoteKind::kOtherSystemPath},
      {u"c:/games/*", false, kPosix, NoteKind::kOtherSystemPath},
      {u"^C:\\\\Games\\\\", true, kPosix, NoteKind::kOtherSystemPath},
      {u"/usr/bin/vlc", false, kWindows, NoteKind::kOtherSystemPath},
      // An inline comment.
      {u"/usr/bin/vlc   # media player", false, kPosix,
       NoteKind::kInlineComment},
      {u"/usr/bin/vlc\t; player", false, kPosix, NoteKind::kInlineComment},
      {u"^/usr/bin/mpv$ # player", true, kPosix, NoteKind::kInlineComment},
      // Quotes.
      {u"\"/usr/bin/vlc\"", false, kPosix, NoteKind::kQuoted},
      {u"'/opt/My Games/*'", false, kPosix, NoteKind::kQuoted},
      {u"\"C:\\Games\\x.exe\"", false, kWindows, NoteKind::kQuoted},
      // A leading tilde.
      {u"~/Games/*", false, kPosix, NoteKind::kLeadingTilde},
      {u"^~/bin/", true, kPosix, NoteKind::kLeadingTilde},
      // A script.
      {u"/home/me/bin/backup.py", false, kPosix, NoteKind::kScript},
      {u"*/sync.sh", false, kPosix, NoteKind::kScript},
      {u"/backup\\.PL$", true, kPosix, NoteKind::kScript},
      {u"C:\\Tools\\backup.ps1", false, kWindows, NoteKind::kScript},
      // A setting, as other INI files write them.
      {u"path=/usr/bin/vlc", false, kPosix, NoteKind::kKeyValue},
      {u"program = C:\\Games\\x.exe", false, kWindows, NoteKind::kKeyValue},
      {u"exe_1.name=vlc", false, kPosix, NoteKind::kKeyValue},
      {u"/opt/a=b/run", false, kPosix, std::nullopt},  // a path with a "="
      {u"*=x", false, kPosix, std::nullopt},
      {u"a=", false, kPosix, std::nullopt},
      {u"x=1", true, kPosix, std::nullopt},  // an expression may hold "="
      // An environment variable, which nothing expands.
      {u"%ProgramFiles%\\Game\\game.exe", false, kWindows,
       NoteKind::kEnvironmentVariable},
      {u"C:\\%ProgramFiles(x86)%\\*", false, kWindows,
       NoteKind::kEnvironmentVariable},
      {u"^%LOCALAPPDATA%\\\\", true, kWindows, NoteKind::kEnvironmentVariable},
      {u"/opt/%APP%/bin", false, kPosix, NoteKind::kEnvironmentVariable},
      {u"C:\\100% sure\\x.exe", false, kWindows, std::nullopt},
      {u"C:\\a%%b\\x.exe", false, kWindows, std::nullopt},
      {u"C:\\50% off\\a 20%.exe", false, kWindows, std::nullopt},
      // A run of stars.
      {u"x******", false, kPosix, NoteKind::kStarRun},
      {u"/home/**/game", false, kPosix, NoteKind::kStarRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter.begin(), c.filter.end()));
    EXPECT_EQ(LintFilter(c.filter, c.regex, c.style), c.note);
  }
}

// The bytes of a file without a byte-order mark, as Velmora read them in a
// code page other than UTF-8 (ISO-8859-1 here): the note shows the first
// filter line the reading changed, as read and as meant.
TEST(AnsiReadingNoteTest, UtfEightBytesReadInTheAnsiCodePage) {
  auto line = [](std::size_t number, std::u16string text, LineKind kind) {
    ConfigLine l;
    l.number = number;
    l.text = std::move(text);
    l.kind = kind;
    return l;
  };
  const std::vector<ConfigLine> read = {
      line(1, u"; caf\u00c3\u00a9 list", LineKind::kComment),
      line(2, u"[filters]", LineKind::kFiltersHeader),
      line(3, u"C:\\Apps\\Caf\u00c3\u00a9\\player.exe",
           LineKind::kWildcardFilter),
  };
  const ConfigLine header = line(1, u"[filters]", LineKind::kFiltersHeader);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ConfigLine> lines;
    std::optional<std::size_t> line;  // the line shown; unset: no note
    std::u16string meant;
  };
  const std::string utf8 =
      "; caf\xC3\xA9 "
      "list\r\n[filters]\r\nC:\\Apps\\Caf\xC3\xA9\\player.exe\r\n";
  const Case cases[] = {
      {"a filter line is shown before the comment", utf8, read, 3,
       u"C:\\Apps\\Caf\u00e9\\player.exe"},
      {"only the comment changed",
       utf8,
       {read[0], read[1]},
       1,
       u"; caf\u00e9 list"},
      {"ASCII only", "[filters]\r\nplayer.exe\r\n", {header}, {}, u""},
      // Bytes that are not UTF-8 are the ANSI text their writer meant.
      {"not UTF-8",
       "[filters]\r\nCaf\xE9.exe\r\n",
       {header, line(2, u"Caf\u00e9.exe", LineKind::kWildcardFilter)},
       {},
       u""},
      // Where the ANSI code page is UTF-8 the reading changes nothing.
      {"read as meant",
       "[filters]\r\nCaf\xC3\xA9.exe\r\n",
       {header, line(2, u"Caf\u00e9.exe", LineKind::kWildcardFilter)},
       {},
       u""},
      // The reading stops at the first zero byte, and so does the check.
      {"behind a zero byte",
       std::string("[filters]\r\n\0Caf\xC3\xA9", 17),
       {header},
       {},
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Note> note =
        AnsiReadingNote(c.bytes, c.lines, PathStyle::kWindows);
    ASSERT_EQ(note.has_value(), c.line.has_value());
    if (!note) continue;
    EXPECT_EQ(note->kind, NoteKind::kUtf8WithoutSignature);
    EXPECT_EQ(note->line, *c.line);
    EXPECT_EQ(note->subject, c.meant);
    EXPECT_EQ(note->text, c.lines[*c.line - 1].text);
  }
}

// The headers meant as [filters] that open another section instead.
TEST(LayoutNotesTest, HeadersThatAreNotTheFiltersSection) {
  struct Case {
    std::u16string_view header;  // the name between the brackets, lowered
    std::optional<NoteKind> note;
  };
  const Case cases[] = {
      {u" filters ", NoteKind::kSpacedFiltersHeader},
      {u"filter", NoteKind::kMisspeltHeader},
      {u"filter s", NoteKind::kMisspeltHeader},
      {u"fitlers", NoteKind::kMisspeltHeader},
      {u"filtres", NoteKind::kMisspeltHeader},
      {u"filterss", NoteKind::kMisspeltHeader},
      {u"xfilters", NoteKind::kMisspeltHeader},
      {u"filers", NoteKind::kMisspeltHeader},
      {u"files", std::nullopt},
      {u"settings", std::nullopt},
      {u"filter list", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header.begin(), c.header.end()));
    ConfigLine header;
    header.number = 1;
    header.kind = LineKind::kOtherHeader;
    header.header_name = c.header;
    header.text = u"[" + WideString(c.header) + u"]";
    std::vector<Note> notes = LayoutNotes({header}, 0, /*has_text=*/true);
    // The file has no [filters] header either: that note comes last.
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().kind, NoteKind::kNoFiltersSection);
    notes.pop_back();
    if (c.note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].kind, *c.note);
      EXPECT_EQ(notes[0].line, 1u);
    } else {
      EXPECT_TRUE(notes.empty());
    }
  }
}

}  // namespace
}  // namespace velmora::check
