#include "tools/check/filter_notes.h"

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
      // A run of stars.
      {u"x******", false, kPosix, NoteKind::kStarRun},
      {u"/home/**/game", false, kPosix, NoteKind::kStarRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter.begin(), c.filter.end()));
    EXPECT_EQ(LintFilter(c.filter, c.regex, c.style), c.note);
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
