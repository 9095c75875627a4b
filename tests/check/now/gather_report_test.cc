#include "tools/check/now/gather_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/run.h"
#include "platform/fake/fake_platform.h"
#include "tools/check/now/render/report_words.h"
#include "tools/check/shared/exit_codes.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;

constexpr char16_t kCheck[] = u"C:\\Program Files\\Velmora\\velmora-check.exe";
constexpr char16_t kVelmora[] = u"C:\\Program Files\\Velmora\\Velmora.exe";
constexpr char16_t kConfig[] = u"C:\\Program Files\\Velmora\\Velmora.ini";

// The companion as installed on Windows, beside Velmora.exe.
class CheckReportTest : public ::testing::Test {
 protected:
  CheckReportTest() {
    platform_.module_path = kCheck;
    platform_.command_line = u"velmora-check.exe --all";
  }

  void SetConfig(std::string bytes) {
    platform_.files[kConfig].bytes = std::move(bytes);
  }
  void AddProcess(DWORD id, const WideString& image) {
    platform_.processes.push_back({id, image});
  }

  CheckReport Gather(CheckRequest request = {}) {
    return GatherOn(platform_, request);
  }
  static CheckReport GatherOn(FakePlatform& platform,
                              CheckRequest request = {}) {
    request.velmora_name = u"Velmora.exe";
    CheckReport report = GatherReport(platform, platform, request);
    EXPECT_TRUE(platform.AllHandlesClosed());
    EXPECT_TRUE(platform.suspend_calls.empty());
    return report;
  }

  FakePlatform platform_;
};

TEST_F(CheckReportTest, SaysWhyTheFileWasNotRead) {
  using File = FakePlatform::File;
  struct Case {
    const char* name;
    std::optional<File> file;  // nothing: no such file
    ConfigProblem problem;
    DWORD error;
    std::optional<DWORD> size;
  };
  const Case cases[] = {
      {"missing", std::nullopt, ConfigProblem::kMissing, kErrorFileNotFound,
       std::nullopt},
      {"directory", File{.directory = true}, ConfigProblem::kDirectory,
       kErrorAccessDenied, std::nullopt},
      {"held open", File{.open_fails = true, .open_error = 32},
       ConfigProblem::kHeldOpen, 32, std::nullopt},
      {"locked", File{.open_fails = true, .open_error = 33},
       ConfigProblem::kHeldOpen, 33, std::nullopt},
      {"access denied", File{.open_fails = true, .open_error = 5},
       ConfigProblem::kAccessDenied, 5, std::nullopt},
      {"other error", File{.open_fails = true, .open_error = 1920},
       ConfigProblem::kOpenFailed, 1920, std::nullopt},
      {"provider cannot tell", File{.open_fails = true},
       ConfigProblem::kOpenFailed, kErrorUnknown, std::nullopt},
      {"3 bytes", File{.bytes = "[f]"}, ConfigProblem::kTooSmall, kErrorUnknown,
       3},
      {"empty", File{.bytes = ""}, ConfigProblem::kTooSmall, kErrorUnknown, 0},
      {"16 MiB", File{.bytes = "[filters]\n*\n", .size = 16'777'216},
       ConfigProblem::kTooLarge, kErrorUnknown, 16'777'216},
      {"size unknown",
       File{.bytes = "[filters]\n*\n", .size = kInvalidFileSize},
       ConfigProblem::kTooLarge, kErrorUnknown, kInvalidFileSize},
      {"read fails", File{.bytes = "[filters]\n*\n", .read_fails = true},
       ConfigProblem::kReadFailed, kErrorUnknown, 12},
      {"decodes to nothing", File{.bytes = std::string("\0[filters]\n*\n", 13)},
       ConfigProblem::kDecodedEmpty, kErrorUnknown, 13},
      {"read", File{.bytes = std::string("\xFF\xFE[\0f\0]\0", 8)},
       ConfigProblem::kNone, kErrorUnknown, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.module_path = kCheck;
    if (c.file) platform.files[kConfig] = *c.file;
    platform.processes.push_back({8, u"C:\\Apps\\player.exe"});
    const CheckReport report = GatherOn(platform);
    EXPECT_EQ(report.config.path, kConfig);
    EXPECT_FALSE(report.config.given);
    EXPECT_EQ(report.config.problem, c.problem);
    EXPECT_EQ(report.config.error, c.error);
    EXPECT_EQ(report.config.size, c.size);
    // No text, no filters: nothing can veto. But a file that is there and
    // cannot be read stops Velmora before it decides.
    EXPECT_TRUE(report.decision.may_suspend());
    const bool unreadable = c.problem == ConfigProblem::kDirectory ||
                            c.problem == ConfigProblem::kHeldOpen ||
                            c.problem == ConfigProblem::kAccessDenied ||
                            c.problem == ConfigProblem::kOpenFailed ||
                            c.problem == ConfigProblem::kReadFailed;
    EXPECT_EQ(report.config.state, unreadable ? ConfigFileState::kUnreadable
                                   : c.problem == ConfigProblem::kMissing
                                       ? ConfigFileState::kMissing
                                       : ConfigFileState::kRead);
    EXPECT_EQ(report.verdict.exit_code,
              unreadable ? kExitUnreadableConfig : kExitRequest);
  }
}

TEST_F(CheckReportTest, NamesTheEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    ConfigEncoding encoding;
  };
  const Case cases[] = {
      {"utf-16le", std::string("\xFF\xFE[\0f\0]\0", 8),
       ConfigEncoding::kUtf16Le},
      {"utf-8", "\xEF\xBB\xBF[filters]", ConfigEncoding::kUtf8},
      {"utf-16be", std::string("\xFE\xFF\0[\0f\0]", 8),
       ConfigEncoding::kUtf16Be},
      {"ansi", "[filters]", ConfigEncoding::kAnsi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConfig(c.bytes);
    EXPECT_EQ(Gather().config.encoding, c.encoding);
  }
}

// A file saved as UTF-8 without a signature: Velmora reads it in the ANSI
// code page (ISO-8859-1 on the fake), and the note shows the filter line as
// read beside the line as written. Its signed twins, and plain ASCII, get
// none; no decision changes.
TEST_F(CheckReportTest, WarnsOfUtf8ReadInTheAnsiCodePage) {
  const std::string body = "[filters]\r\nC:\\Apps\\Caf\xC3\xA9\\player.exe\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool note;
  };
  const Case cases[] = {
      {"UTF-8 without a signature", body, true},
      {"UTF-8 with a signature", "\xEF\xBB\xBF" + body, false},
      {"ASCII", "[filters]\r\nC:\\Apps\\player.exe\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConfig(c.bytes);
    const CheckReport report = Gather();
    std::vector<const Note*> notes;
    for (const Note& note : report.notes) {
      if (note.kind == NoteKind::kUtf8WithoutSignature) notes.push_back(&note);
    }
    ASSERT_EQ(notes.size(), c.note ? 1u : 0u);
    ASSERT_EQ(report.filters.size(), 1u);
    if (!c.note) continue;
    EXPECT_EQ(notes[0]->line, 2u);
    EXPECT_EQ(notes[0]->text, u"C:\\Apps\\Caf\u00c3\u00a9\\player.exe");
    EXPECT_EQ(notes[0]->subject, u"C:\\Apps\\Caf\u00e9\\player.exe");
    // The filter itself is what Velmora reads.
    EXPECT_EQ(report.filters[0].text, notes[0]->text);
  }
}

struct ExpectedFilter {
  std::size_t line;
  WideString pattern;
  std::optional<std::size_t> same_as_line = std::nullopt;
  bool operator==(const ExpectedFilter&) const = default;
};
struct ExpectedNote {
  NoteKind kind;
  std::size_t line;
  std::size_t count = 0;
  bool operator==(const ExpectedNote&) const = default;
};

TEST_F(CheckReportTest, FiltersWithLinesAndSurprisingLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ExpectedFilter> filters;
    std::vector<ExpectedNote> notes;
  };
  const Case cases[] = {
      {"plain file, CR LF",
       "; mine\r\n[filters]\r\nvlc.exe\r\n\r\n  regexp: ^c:\\\\x  \r\n"
       "VLC.exe\r\nvlc.exe\r\n",
       {{3, u"vlc\\.exe"},
        {5, u"^c:\\\\x"},
        {6, u"VLC\\.exe"},
        {7, u"vlc\\.exe", 3}},
       {}},
      {"LF and CR line ends",
       "[filters]\na\rb\n\n\rc\n",
       {{2, u"a"}, {3, u"b"}, {6, u"c"}},
       {}},
      {"header with blanks inside",
       "[ filters ]\nvlc\n",
       {},
       {{NoteKind::kSpacedFiltersHeader, 1},
        {NoteKind::kNoFiltersSection, 0},
        {NoteKind::kLinesOutsideSection, 2, 1}}},
      {"filters header behind a second byte-order mark",
       "\xEF\xBB\xBF\xEF\xBB\xBF[filters]\nvlc\n",
       {},
       {{NoteKind::kHiddenHeader, 1},
        {NoteKind::kNoFiltersSection, 0},
        {NoteKind::kLinesOutsideSection, 1, 2}}},
      {"filter behind a byte-order mark",
       "\xEF\xBB\xBF[filters]\n\xEF\xBB\xBFvlc\n",
       {{2, u"\uFEFFvlc"}},
       {{NoteKind::kStrayByteOrderMark, 2}}},
      {"second filters header",
       "[filters]\na\n[Filters]\nb\n# c\n\nd\n",
       {{2, u"a"}},
       {{NoteKind::kSecondFiltersHeader, 3, 2}}},
      {"another header ends the section",
       "[filters]\na\n[other]\nkey=1\n",
       {{2, u"a"}},
       {{NoteKind::kSectionEnd, 3, 1}}},
      {"last line keeps its blanks",
       "[filters]\na\nb  ",
       {{2, u"a"}, {3, u"b  "}},
       {{NoteKind::kTrailingBlanks, 3}}},
      {"last line with a break is trimmed",
       "[filters]\na\nb  \n",
       {{2, u"a"}, {3, u"b"}},
       {}},
      {"empty regexp as the last line",
       "[filters]\nregexp:  ",
       {},
       {{NoteKind::kEmptyRegex, 2}, {NoteKind::kTrailingBlanks, 2}}},
      {"lines before the header",
       "vlc\nmpv\n[filters]\nkodi\n",
       {{4, u"kodi"}},
       {{NoteKind::kLinesOutsideSection, 1, 2}}},
      {"header alone", "[filters]", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConfig(c.text);
    const CheckReport report = Gather();
    std::vector<ExpectedFilter> filters;
    for (const FilterFact& f : report.filters) {
      filters.push_back({f.line, f.pattern, f.same_as_line});
    }
    EXPECT_EQ(filters, c.filters);
    std::vector<ExpectedNote> notes;
    for (const Note& n : report.notes) {
      notes.push_back({n.kind, n.line, n.count});
    }
    EXPECT_EQ(notes, c.notes);
  }
}

TEST_F(CheckReportTest, PatternsThatDoNotCompileAreMarked) {
  SetConfig("[filters]\nregexp:(abc\nregexp: a{2,1}\n(x86)\n");
  AddProcess(8, u"C:\\(abc\\a{2,1}.exe");
  const CheckReport report = Gather();
  ASSERT_EQ(report.filters.size(), 3u);
  EXPECT_FALSE(report.filters[0].compiles);
  EXPECT_THAT(report.filters[0].compile_error,
              HasSubstr("missing closing parenthesis"));
  EXPECT_EQ(report.filters[0].compile_error_offset, 4u);
  EXPECT_FALSE(report.filters[1].compiles);
  EXPECT_THAT(report.filters[1].compile_error, HasSubstr("out of order"));
  EXPECT_TRUE(report.filters[2].compiles);  // the wildcard is escaped
  EXPECT_TRUE(report.filters[2].compile_error.empty());
  // A pattern PCRE2 refuses never matches, even a path that spells it out.
  EXPECT_TRUE(report.decision.may_suspend());
}

TEST_F(CheckReportTest, WarnsOfFiltersThatVetoEveryRun) {
  struct Case {
    const char* line;
    bool matches_empty;
    bool matches_velmora;
  };
  const Case cases[] = {
      {"*", true, true},
      {"regexp: ^", true, true},
      {"regexp: $", true, true},
      {"regexp: x*", true, true},
      {"regexp: ^$", false, false},  // only the empty text, never a path
      {"regexp: \\b", false, true},
      {"velmora", false, true},
      {"Program Files\\Velmora\\", false, true},
      {"velmora-check", false, false},
      {"player", false, false},
      {"regexp: (", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetConfig(std::string("[filters]\n") + c.line + "\n");
    const CheckReport report = Gather();
    ASSERT_EQ(report.filters.size(), 1u);
    EXPECT_EQ(report.filters[0].matches_empty, c.matches_empty);
    EXPECT_EQ(report.filters[0].matches_velmora, c.matches_velmora);
  }
}

TEST_F(CheckReportTest, FirstVetoInVelmorasOrderAndEveryMatch) {
  SetConfig("[filters]\nzzz\nplayer\n");
  AddProcess(4, u"D:\\zzz\\player.exe");
  AddProcess(8, u"C:\\Apps\\player.exe");
  AddProcess(12, u"C:\\Windows\\explorer.exe");
  CheckRequest request;
  request.all = true;
  const CheckReport report = Gather(request);
  ASSERT_TRUE(report.decision.veto.has_value());
  // Paths in ascending order outermost, then filters in ascending order.
  EXPECT_EQ(report.decision.veto->path, u"C:\\Apps\\player.exe");
  EXPECT_EQ(report.decision.veto->pattern, u"player");
  EXPECT_EQ(report.decision.veto->line, 3u);
  std::vector<std::pair<WideString, WideString>> matches;
  for (const Match& m : report.decision.matches) {
    matches.emplace_back(m.path, m.pattern);
  }
  EXPECT_EQ(matches, (std::vector<std::pair<WideString, WideString>>{
                         {u"C:\\Apps\\player.exe", u"player"},
                         {u"D:\\zzz\\player.exe", u"player"},
                         {u"D:\\zzz\\player.exe", u"zzz"}}));
}

TEST_F(CheckReportTest, CountsWhatTheScanCouldNotRead) {
  platform_.processes = {
      {0, u"[System Process]"},
      {4, u"C:\\a.exe"},
      {8, u"C:\\a.exe"},
      {12, u"C:\\secret.exe", /*open_fails=*/true},
      {16, u"C:\\gone.exe", false, /*query_fails=*/true},
      {20, u""},
      {24, WideString(260, u'x')},  // does not fit
      {28, kCheck},
  };
  const CheckReport report = Gather();
  EXPECT_TRUE(report.scan.snapshot_taken);
  EXPECT_EQ(report.scan.listed, 7u);
  EXPECT_EQ(report.scan.read, 3u);
  EXPECT_EQ(report.scan.unreadable, 4u);
  EXPECT_EQ(report.scan.left_out, WideString(kCheck));
  EXPECT_TRUE(report.scan.velmora_added);
  EXPECT_EQ(report.scan.paths, (ProcessPathSet{u"C:\\a.exe", kVelmora}));
}

TEST_F(CheckReportTest, NoSnapshotMeansNoPathsAtAll) {
  SetConfig("[filters]\n*\n");
  platform_.snapshot_fails = true;
  const CheckReport report = Gather();
  EXPECT_FALSE(report.scan.snapshot_taken);
  EXPECT_FALSE(report.scan.velmora_added);
  EXPECT_TRUE(report.scan.paths.empty());
  EXPECT_TRUE(report.decision.may_suspend());
}

TEST_F(CheckReportTest, GivenPathsReplaceTheRunningProcesses) {
  SetConfig("[filters]\nplayer.exe\n");
  AddProcess(8, u"C:\\Apps\\player.exe");
  CheckRequest request;
  request.paths = {u"C:\\Tools\\editor.exe", u"C:\\Tools\\editor.exe"};
  CheckReport report = Gather(request);
  EXPECT_TRUE(report.scan.from_paths);
  EXPECT_EQ(report.scan.paths, (ProcessPathSet{u"C:\\Tools\\editor.exe"}));
  EXPECT_TRUE(platform_.open_process_calls.empty());
  EXPECT_TRUE(report.decision.may_suspend());

  request.paths = {u"C:\\Tools\\editor.exe", u"D:\\MyPlayer.EXE"};
  report = Gather(request);
  ASSERT_TRUE(report.decision.veto.has_value());
  EXPECT_EQ(report.decision.veto->path, u"D:\\MyPlayer.EXE");
}

TEST_F(CheckReportTest, ReadsVelmorasArgumentsAsVelmoraDoes) {
  struct Case {
    WideString arguments;
    bool hibernate;
  };
  const Case cases[] = {
      {u"", false},          {u"-h", true},
      {u"-HIBERNATE", true}, {u"\"-h\"", false},
      {u"/h", false},        {u"-h\tx", false},
      {u"x -hib -h", false}, {u"-hx -hibernate", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
    CheckRequest request;
    request.arguments = c.arguments;
    const CheckReport report = Gather(request);
    EXPECT_EQ(report.velmora_path, kVelmora);
    EXPECT_EQ(report.decision.arguments, c.arguments);
    EXPECT_EQ(report.decision.hibernate, c.hibernate);
  }
}

TEST_F(CheckReportTest, ExplainsAnotherFileWithoutOpeningTheUsualOne) {
  SetConfig("[filters]\nplayer\n");
  platform_.files[u"D:\\test.ini"].bytes = "[filters]\neditor\n";
  CheckRequest request;
  request.config = u"D:\\test.ini";
  const CheckReport report = Gather(request);
  EXPECT_TRUE(report.config.given);
  EXPECT_EQ(report.config.path, u"D:\\test.ini");
  ASSERT_EQ(report.filters.size(), 1u);
  EXPECT_EQ(report.filters[0].pattern, u"editor");
  ASSERT_EQ(platform_.create_file_calls.size(), 1u);
  EXPECT_EQ(platform_.create_file_calls[0].file_name, u"D:\\test.ini");
  // Velmora's way of opening it: read access, no sharing.
  EXPECT_EQ(platform_.create_file_calls[0].share_mode, 0u);
}

// The companion's decision must be Velmora's: the same configuration, the
// same other programs and the same arguments, once with Velmora running
// (and seeing itself) and once with the companion running instead.
TEST(CheckAgreesWithVelmoraTest, SameDecisionAsRun) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    std::vector<WideString> others;
    WideString arguments;
  };
  const Case cases[] = {
      {"no configuration", std::nullopt, {u"C:\\Apps\\player.exe"}, u"-h"},
      {"listed program runs",
       "[filters]\nplayer.exe\n",
       {u"C:\\Apps\\player.exe"},
       u""},
      {"nothing listed runs",
       "[filters]\nplayer.exe\n",
       {u"C:\\Apps\\editor.exe"},
       u"-hibernate"},
      {"filter matches Velmora", "[filters]\nVelmora.exe\n", {}, u""},
      {"filter matches only the companion",
       "[filters]\nvelmora-check\n",
       {u"C:\\Apps\\editor.exe"},
       u"-h"},
      {"star", "[filters]\n*\n", {}, u""},
      {"malformed", "[filters]\nregexp: (\n", {u"C:\\(.exe"}, u""},
      {"section ended early",
       "[filters]\na\n[filters]\nplayer\n",
       {u"C:\\Apps\\player.exe"},
       u"-h"},
      {"quoted option", "[filters]\nzzz\n", {u"C:\\x.exe"}, u"\"-h\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepare = [&](FakePlatform& platform, const WideString& self) {
      platform.module_path = self;
      if (c.config) platform.files[kConfig].bytes = *c.config;
      DWORD id = 100;
      for (const WideString& path : c.others) {
        platform.processes.push_back({id += 4, path});
      }
      platform.processes.push_back({id += 4, self});
    };
    FakePlatform velmora;
    prepare(velmora, kVelmora);
    velmora.command_line = u"\"" + WideString(kVelmora) + u"\" " + c.arguments;
    velmora::Run(velmora);

    FakePlatform companion;
    prepare(companion, kCheck);
    CheckRequest request;
    request.velmora_name = u"Velmora.exe";
    request.arguments = c.arguments;
    const CheckReport report = GatherReport(companion, companion, request);

    EXPECT_TRUE(companion.suspend_calls.empty());
    EXPECT_EQ(report.decision.may_suspend(), !velmora.suspend_calls.empty());
    if (!velmora.suspend_calls.empty()) {
      EXPECT_EQ(report.decision.hibernate,
                velmora.suspend_calls[0].hibernate == 1);
    }
  }
}

// The companion as installed on Linux.
class LinuxCheckReportTest : public ::testing::Test {
 protected:
  LinuxCheckReportTest() {
    // The fake's path functions work on backslashes only.
    platform_.module_path = u"C:\\velmora\\velmora-check";
  }
  CheckReport Gather(const std::string& config,
                     std::vector<WideString> paths = {}) {
    platform_.files[u"C:\\velmora\\Velmora.ini"].bytes = config;
    CheckRequest request;
    request.style = PathStyle::kPosix;
    request.paths = std::move(paths);
    request.service_privileged = true;
    return GatherReport(platform_, platform_, request);
  }
  FakePlatform platform_;
};

TEST_F(LinuxCheckReportTest, NotesNameTheLineAndOnlyTheMistakes) {
  const CheckReport report =
      Gather("[filters]\n/usr/bin/mpv\n~/Games/*\n/usr/bin/vlc  # player\n",
             {u"/usr/bin/mpv"});
  ASSERT_EQ(report.notes.size(), 2u);
  EXPECT_EQ(report.notes[0].kind, NoteKind::kLeadingTilde);
  EXPECT_EQ(report.notes[0].line, 3u);
  EXPECT_EQ(report.notes[1].kind, NoteKind::kInlineComment);
  EXPECT_EQ(report.notes[1].line, 4u);
  EXPECT_EQ(report.notes[1].text, u"/usr/bin/vlc  # player");
  EXPECT_THAT(NoteMessage(report.notes[1]),
              HasSubstr("put the comment on a line of its own"));
}

TEST_F(LinuxCheckReportTest, TellsAnEngineLimitFromAMiss) {
  // Six stars and 41 letters: the engine gives up even on the line's own
  // text; the path of 60 letters is a true miss for "zzz".
  const WideString stars = u"x******" + WideString(41, u'y');
  const WideString path = u"/" + WideString(60, u'a');
  const CheckReport report = Gather(
      "[filters]\n" + std::string(stars.begin(), stars.end()) + "\nzzz\n",
      {path});
  std::vector<NoteKind> kinds;
  for (const Note& note : report.notes) kinds.push_back(note.kind);
  EXPECT_THAT(kinds, ::testing::ElementsAre(NoteKind::kStarRun,
                                            NoteKind::kEngineLimit));
  const Note& limit = report.notes[1];
  EXPECT_EQ(limit.line, 2u);
  EXPECT_EQ(limit.subject, stars);
  EXPECT_EQ(limit.outcome, SearchOutcome::kMatchLimit);
  EXPECT_THAT(NoteMessage(limit),
              HasSubstr("could not be decided for its own text"));
  EXPECT_THAT(NoteMessage(limit), HasSubstr("counts as no match"));
  EXPECT_TRUE(report.decision.may_suspend());
}

TEST_F(LinuxCheckReportTest, AnswersEachPathGiven) {
  const CheckReport report =
      Gather("[filters]\n/usr/bin/vlc\n*/bin/*\n",
             {u"/usr/bin/vlc", u"/opt/x", u"/usr/bin/vlc"});
  ASSERT_EQ(report.path_answers.size(), 2u);
  EXPECT_EQ(report.path_answers[0].path, u"/usr/bin/vlc");
  ASSERT_EQ(report.path_answers[0].matches.size(), 2u);
  EXPECT_EQ(report.path_answers[0].matches[0].line, 3u);  // ".*/bin/.*" first
  EXPECT_EQ(report.path_answers[0].matches[1].line, 2u);
  EXPECT_EQ(report.path_answers[1].path, u"/opt/x");
  EXPECT_TRUE(report.path_answers[1].matches.empty());
}

TEST_F(LinuxCheckReportTest, CountsUnreadProcessesByWhy) {
  platform_.processes = {
      {1, u"", /*open_fails=*/false, /*query_fails=*/true},
      {2, u"", false, true},
      {3, u"", false, true},
      {4, u"", true, false},
      {5, u"/usr/bin/backup"},
      {6, u"/usr/bin/backup"},
  };
  platform_.process_details[1] = {u"systemd", u"root", ImageAccess::kHidden};
  platform_.process_details[2] = {u"kthreadd", u"root", ImageAccess::kNoImage};
  platform_.process_details[3] = {u"gone", u"ann", ImageAccess::kEnded};
  platform_.process_details[5] = {u"backup", u"root", ImageAccess::kReadable};
  platform_.process_details[6] = {u"backup", u"ann", ImageAccess::kReadable};
  platform_.privilege = Privilege::kLimited;
  const CheckReport report = Gather("[filters]\nbackup\n");
  const ScanFacts& scan = report.scan;
  EXPECT_EQ(scan.listed, 6u);
  EXPECT_EQ(scan.read, 2u);
  EXPECT_EQ(scan.unreadable, 4u);
  EXPECT_EQ(scan.hidden, 1u);
  EXPECT_EQ(scan.kernel_threads, 1u);
  EXPECT_EQ(scan.ended, 1u);
  EXPECT_EQ(scan.other_unreadable, 1u);  // 4: no details
  EXPECT_EQ(scan.privilege, Privilege::kLimited);
  // Both processes behind the veto, with their owners.
  ASSERT_EQ(report.decision.veto_processes.size(), 2u);
  EXPECT_EQ(report.decision.veto_processes[0].id, 5u);
  EXPECT_EQ(report.decision.veto_processes[1].details->owner, u"ann");
}

}  // namespace
}  // namespace velmora::check
