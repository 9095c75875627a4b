#include "tools/check/now/render/report_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::check {
namespace {

// A value missing from its table would silently take the first entry's
// name, so every value of each enumeration must have a name of its own.
template <typename Enum>
void ExpectOwnNames(const std::vector<Enum>& values) {
  std::set<std::string> names;
  for (Enum value : values) {
    SCOPED_TRACE(static_cast<int>(value));
    ASSERT_NE(NameOf(value), nullptr);
    EXPECT_TRUE(names.insert(NameOf(value)).second) << NameOf(value);
  }
}

TEST(ReportWordsTest, EveryValueHasANameOfItsOwn) {
  ExpectOwnNames<ConfigEncoding>(
      {ConfigEncoding::kUtf16Le, ConfigEncoding::kUtf8,
       ConfigEncoding::kUtf16Be, ConfigEncoding::kAnsi});
  ExpectOwnNames<ConfigProblem>(
      {ConfigProblem::kNone, ConfigProblem::kNoPath, ConfigProblem::kMissing,
       ConfigProblem::kDirectory, ConfigProblem::kHeldOpen,
       ConfigProblem::kAccessDenied, ConfigProblem::kOpenFailed,
       ConfigProblem::kTooSmall, ConfigProblem::kTooLarge,
       ConfigProblem::kReadFailed, ConfigProblem::kDecodedEmpty});
  ExpectOwnNames<NoteKind>({NoteKind::kSpacedFiltersHeader,
                            NoteKind::kMisspeltHeader,
                            NoteKind::kHiddenHeader,
                            NoteKind::kStrayByteOrderMark,
                            NoteKind::kTrailingBlanks,
                            NoteKind::kSecondFiltersHeader,
                            NoteKind::kSectionEnd,
                            NoteKind::kNoFiltersSection,
                            NoteKind::kLinesOutsideSection,
                            NoteKind::kEmptyRegex,
                            NoteKind::kKeyValue,
                            NoteKind::kOtherSystemPath,
                            NoteKind::kInlineComment,
                            NoteKind::kQuoted,
                            NoteKind::kLeadingTilde,
                            NoteKind::kScript,
                            NoteKind::kStarRun,
                            NoteKind::kEngineLimit,
                            NoteKind::kUtf8WithoutSignature,
                            NoteKind::kEnvironmentVariable});
  ExpectOwnNames<ProcessOutcome>(
      {ProcessOutcome::kAdded, ProcessOutcome::kDuplicate,
       ProcessOutcome::kIdZero, ProcessOutcome::kOpenFailed,
       ProcessOutcome::kQueryFailed, ProcessOutcome::kEmptyPath});
  ExpectOwnNames<UnreadKind>({UnreadKind::kKernelThread, UnreadKind::kHidden,
                              UnreadKind::kEnded, UnreadKind::kOther});
  ExpectOwnNames<SearchOutcome>(
      {SearchOutcome::kMatch, SearchOutcome::kNoMatch,
       SearchOutcome::kMatchLimit, SearchOutcome::kDepthLimit,
       SearchOutcome::kHeapLimit, SearchOutcome::kOtherError});
  ExpectOwnNames<Privilege>(
      {Privilege::kUnknown, Privilege::kFull, Privilege::kLimited});
  ExpectOwnNames<PowerAnswer>({PowerAnswer::kUnknown, PowerAnswer::kYes,
                               PowerAnswer::kNo, PowerAnswer::kNotAvailable,
                               PowerAnswer::kChallenge});
}

TEST(ReportWordsTest, ProcessTextSaysOnlyWhatIsKnown) {
  struct Case {
    std::optional<ProcessDetails> details;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "process 12"},
      {ProcessDetails{}, "process 12"},
      {ProcessDetails{u"vlc", u""}, "process 12 (vlc)"},
      {ProcessDetails{u"", u"ann"}, "process 12 (user ann)"},
      {ProcessDetails{u"vlc", u"ann"}, "process 12 (vlc, user ann)"},
      {ProcessDetails{u"caf\u00e9", u"\u00e9ve"},
       "process 12 (caf\xC3\xA9, user \xC3\xA9ve)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ProcessFact process;
    process.id = 12;
    process.details = c.details;
    EXPECT_EQ(ProcessText(process), c.expected);
  }
}

// The sentence of a note names the line and says how to put it right.
TEST(ReportWordsTest, NoteMessagesSayWhatToWrite) {
  struct Case {
    NoteKind kind;
    WideString text;
    std::string expected;
    PathStyle style = PathStyle::kPosix;
    WideString subject = u"";
  };
  const Case cases[] = {
      // The example is the system's own.
      {NoteKind::kLeadingTilde, u"~/Games/*",
       "\"~/Games/*\": ~ is not your home folder here, only the character ~, "
       "so it never matches; write the full path (for example "
       "/home/you/Games/*) or start with * (*/Games/*)"},
      {NoteKind::kLeadingTilde, u"~\\Games\\*",
       "\"~\\Games\\*\": ~ is not your home folder here, only the character "
       "~, so it never matches; write the full path (for example "
       "C:\\Users\\you\\Games\\*) or start with * (*\\Games\\*)",
       PathStyle::kWindows},
      {NoteKind::kEnvironmentVariable, u"%ProgramFiles%\\Game\\*",
       "\"%ProgramFiles%\\Game\\*\": nothing expands %NAME% here (neither "
       "Velmora nor Windows does for a filter); it stands for its own "
       "characters, which no program path holds, so it never matches; write "
       "the path itself (for example C:\\Program Files\\Game\\*) or start "
       "with * (*\\Game\\*)",
       PathStyle::kWindows},
      {NoteKind::kUtf8WithoutSignature,
       u"C:\\Apps\\Caf\u00c3\u00a9\\player.exe",
       "the file has no byte-order mark, so Velmora reads it in the ANSI code "
       "page, but it was saved as UTF-8: \"C:\\Apps\\Caf\xC3\xA9\\player.exe\" "
       "reads as \"C:\\Apps\\Caf\xC3\x83\xC2\xA9\\player.exe\", which no "
       "program path holds; save it as \"UTF-8 with BOM\" or as \"Unicode\" "
       "(Notepad: File, Save as, Encoding)",
       PathStyle::kWindows, u"C:\\Apps\\Caf\u00e9\\player.exe"},
      {NoteKind::kKeyValue, u"path = /usr/bin/vlc",
       "\"path = /usr/bin/vlc\" looks like a setting, but every line of the "
       "filters section is a filter, matched whole: this one matches only "
       "paths that hold all of it, \"=\" included; write the path alone "
       "(/usr/bin/vlc)"},
      {NoteKind::kMisspeltHeader, u"[Filter]",
       "\"[Filter]\" is not the filters section, which is [filters] exactly "
       "(in any case), so its lines are ignored; write [filters]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Note note;
    note.kind = c.kind;
    note.line = 3;
    note.text = c.text;
    note.style = c.style;
    note.subject = c.subject;
    EXPECT_EQ(NoteMessage(note), c.expected);
  }
}

}  // namespace
}  // namespace velmora::check
