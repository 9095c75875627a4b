#include "tools/check/now/gather_programs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tools/check/now/render/report_words.h"

namespace velmora::check {
namespace {

TEST(GatherProgramsTest, FiltersNamingALinkOrAScript) {
  FakePlatform platform;
  platform.program_files[u"/home/me/bin/mysleep"] = {true, u"/usr/bin/sleep",
                                                     false, ""};
  platform.program_files[u"/home/me/bin/vi"] = {true, u"/home/me/bin/vim",
                                                false, ""};
  platform.program_files[u"/home/me/bin/job.py"] = {
      true, u"/home/me/bin/job.py", true, "/usr/bin/python3"};
  platform.program_files[u"/usr/bin/python3"] = {true, u"/usr/bin/python3.11",
                                                 false, ""};
  platform.program_files[u"/usr/bin/vlc"] = {true, u"/usr/bin/vlc", false, ""};
  struct Case {
    std::u16string text;
    std::u16string stored;
    LineKind kind;
    std::optional<NoteKind> note;
    std::u16string subject;
  };
  const Case cases[] = {
      {u"/home/me/bin/mysleep", u"/home/me/bin/mysleep",
       LineKind::kWildcardFilter, NoteKind::kLinkedProgram, u"/usr/bin/sleep"},
      {u"/home/me/bin/job.py", u"/home/me/bin/job\\.py",
       LineKind::kWildcardFilter, NoteKind::kScript, u"/usr/bin/python3.11"},
      // The target holds the name: the filter still matches what runs.
      {u"/home/me/bin/vi", u"/home/me/bin/vi", LineKind::kWildcardFilter,
       std::nullopt, u""},
      {u"/usr/bin/vlc", u"/usr/bin/vlc", LineKind::kWildcardFilter,
       std::nullopt, u""},
      // Only whole paths are looked up.
      {u"/home/me/bin/mysleep*", u"/home/me/bin/mysleep.*",
       LineKind::kWildcardFilter, std::nullopt, u""},
      {u"regexp:^/home/me/bin/mysleep$", u"^/home/me/bin/mysleep$",
       LineKind::kRegexFilter, std::nullopt, u""},
      {u"/nowhere", u"/nowhere", LineKind::kWildcardFilter, std::nullopt, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    ConfigLine line;
    line.number = 4;
    line.text = c.text;
    line.stored = c.stored;
    line.kind = c.kind;
    const std::optional<Note> note =
        ProgramNote(platform, line, PathStyle::kPosix);
    ASSERT_EQ(note.has_value(), c.note.has_value());
    if (!note) continue;
    EXPECT_EQ(note->kind, *c.note);
    EXPECT_EQ(note->line, 4u);
    EXPECT_EQ(note->subject, c.subject);
  }
}

TEST(GatherProgramsTest, FiltersThatMatchAnInterpreterOrManyPrograms) {
  const std::vector<WideString> running = {
      u"/usr/bin/a", u"/usr/bin/b", u"/usr/bin/c",         u"/usr/bin/d",
      u"/usr/bin/e", u"/usr/bin/f", u"/usr/bin/python3.11"};
  struct Case {
    const char* name;
    WideString pattern;
    std::vector<WideString> matched;
    bool running;
    std::optional<NoteKind> note;
    WideString subject;
  };
  const Case cases[] = {
      {"a running interpreter",
       u"^/usr/bin/python3",
       {u"/usr/bin/python3.11"},
       true,
       NoteKind::kInterpreter,
       u"/usr/bin/python3.11"},
      {"an interpreter that does not run now",
       u"python",
       {},
       true,
       NoteKind::kInterpreter,
       u"/usr/bin/python3"},
      {"a folder of programs, interpreters among them", u"^/usr/bin/", running,
       true, NoteKind::kManyPrograms, u"/usr/bin/a"},
      {"a few programs",
       u"^/usr/bin/[abc]$",
       {u"/usr/bin/a", u"/usr/bin/b", u"/usr/bin/c"},
       true,
       std::nullopt,
       u""},
      {"paths given by hand are not running programs",
       u"^/usr/bin/[a-f]$",
       {u"/usr/bin/a", u"/usr/bin/b", u"/usr/bin/c", u"/usr/bin/d",
        u"/usr/bin/e", u"/usr/bin/f"},
       false,
       std::nullopt,
       u""},
      {"a player", u"vlc", {u"/usr/bin/vlc"}, true, std::nullopt, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterFact filter;
    filter.line = 2;
    filter.text = c.pattern;
    filter.pattern = c.pattern;
    const std::optional<Note> note =
        BroadMatchNote(filter, c.matched, c.running, PathStyle::kPosix);
    ASSERT_EQ(note.has_value(), c.note.has_value());
    if (!note) continue;
    EXPECT_EQ(note->kind, *c.note);
    EXPECT_EQ(note->subject, c.subject);
    EXPECT_EQ(note->count, c.running ? c.matched.size() : 0u);
  }
  // A filter that matches every path has its own warning.
  FilterFact star;
  star.pattern = u".*";
  star.matches_empty = true;
  EXPECT_FALSE(BroadMatchNote(star, running, true, PathStyle::kPosix));
}

// The advice never suggests a filter on an interpreter.
TEST(GatherProgramsTest, ScriptAdviceKeepsToTheJob) {
  struct Case {
    Note note;
    std::vector<std::string> present;
  };
  Note lint;
  lint.kind = NoteKind::kScript;
  lint.text = u"/home/me/bin/backup.py";
  Note found = lint;
  found.subject = u"/usr/bin/python3.11";
  found.detail = u"/usr/bin/env python3";
  Note windows = lint;
  windows.text = u"C:\\Tools\\backup.ps1";
  windows.style = PathStyle::kWindows;
  const Case cases[] = {
      {lint,
       {"a running script shows as its interpreter",
        "systemd-inhibit --what=sleep --who=backup.py --why=\"backup.py is "
        "running\" /home/me/bin/backup.py",
        "a filter on the interpreter would match every program it runs"}},
      {found,
       {"names a script (#!/usr/bin/env python3): it runs as "
        "/usr/bin/python3.11",
        "systemd-inhibit --what=sleep"}},
      {windows, {"the program that runs it", "Give the job a path of its own"}},
  };
  for (const Case& c : cases) {
    const std::string message = NoteMessage(c.note);
    SCOPED_TRACE(message);
    for (const std::string& part : c.present) {
      EXPECT_NE(message.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(message.find("regexp:"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::check
