#include "tools/check/filter_notes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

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
      // A run of stars.
      {u"x******", false, kPosix, NoteKind::kStarRun},
      {u"/home/**/game", false, kPosix, NoteKind::kStarRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter.begin(), c.filter.end()));
    EXPECT_EQ(LintFilter(c.filter, c.regex, c.style), c.note);
  }
}

}  // namespace
}  // namespace velmora::check
