#include "tools/check/now/program_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fake/fake_platform.h"

namespace velmora::check {
namespace {

TEST(ProgramFilesTest, TheScriptLineAsTheKernelReadsIt) {
  struct Case {
    const char* line;  // behind "#!"
    std::optional<Shebang> shebang;
  };
  const Case cases[] = {
      {"/usr/bin/python3", Shebang{"/usr/bin/python3", ""}},
      {" /bin/sh -e", Shebang{"/bin/sh", "-e"}},
      {"\t/usr/bin/env  python3 -u \t", Shebang{"/usr/bin/env", "python3 -u"}},
      {"/usr/bin/perl -w\nprint;", Shebang{"/usr/bin/perl", "-w"}},
      // A carriage return is no blank to the kernel: it stays in the name.
      {"/bin/sh\r", Shebang{"/bin/sh\r", ""}},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseShebang(c.line), c.shebang);
  }
}

TEST(ProgramFilesTest, TheCommandEnvStarts) {
  struct Case {
    const char* argument;
    const char* command;
  };
  const Case cases[] = {
      {"python3", "python3"},
      {"-S python3 -u", "python3"},
      {"-Spython3 -u", "python3"},
      {"-i PATH=/opt/bin node", "node"},
      {"-u LANG bash", "bash"},
      {"-C /tmp -S ruby", "ruby"},
      {"", ""},
      {"-i", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(EnvCommand(c.argument), c.command);
  }
}

TEST(ProgramFilesTest, InterpretersByTheirFileName) {
  struct Case {
    const char16_t* path;
    bool interpreter;
  };
  const Case cases[] = {
      {u"/usr/bin/python3.11", true},
      {u"/usr/bin/python3", true},
      {u"/usr/bin/perl5.36.0", true},
      {u"/usr/bin/bash", true},
      {u"/usr/bin/lua5.4", true},
      {u"/usr/lib/jvm/java-17-openjdk-amd64/bin/java", true},
      {u"C:\\Program Files\\Python312\\python.exe", true},
      {u"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", true},
      {u"C:\\Windows\\System32\\CMD.EXE", true},
      {u"/usr/bin/vlc", false},
      {u"/usr/bin/pythonista", false},
      {u"/opt/backup/backup.sh", false},
      {u"/usr/bin/sleep", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::u16string(c.path).size());
    EXPECT_EQ(IsInterpreter(c.path), c.interpreter);
  }
}

TEST(ProgramFilesTest, WhatARunningProgramFromAFileShowsAs) {
  const ProgramFile binary{true, u"/usr/bin/sleep", false, ""};
  const ProgramFile script{true, u"/home/me/bin/job.py", true,
                           "/usr/bin/env python3"};
  const ProgramFile python{true, u"/usr/bin/python3.11", false, ""};
  struct Case {
    const char* name;
    WideString given;
    ProgramFile file;
    std::optional<ProgramFile> runner;
    ProgramKind kind;
    WideString runs_as;
    WideString command;
    bool runs_as_interpreter;
  };
  const Case cases[] = {
      {"the program itself",
       u"/usr/bin/sleep",
       binary,
       {},
       ProgramKind::kSelf,
       u"/usr/bin/sleep",
       u"",
       false},
      {"a link",
       u"/home/me/bin/mysleep",
       binary,
       {},
       ProgramKind::kLink,
       u"/usr/bin/sleep",
       u"",
       false},
      {"a script run by env", u"/home/me/bin/job.py", script, python,
       ProgramKind::kScript, u"/usr/bin/python3.11", u"python3", true},
      {"a script whose interpreter is missing", u"/home/me/bin/job.py", script,
       ProgramFile{}, ProgramKind::kScript, u"", u"python3", false},
      {"no such file",
       u"/nowhere",
       ProgramFile{},
       {},
       ProgramKind::kUnknown,
       u"",
       u"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramView view = ClassifyProgram(c.given, c.file, c.runner);
    EXPECT_EQ(view.kind, c.kind);
    EXPECT_EQ(view.runs_as, c.runs_as);
    EXPECT_EQ(view.command, c.command);
    EXPECT_EQ(view.runs_as_interpreter, c.runs_as_interpreter);
  }
}

// The interpreter is found as the kernel finds it: a path as written, or
// env's command on the search path.
TEST(ProgramFilesTest, InspectsTheScriptAndItsInterpreter) {
  FakePlatform platform;
  platform.program_files[u"/opt/job.py"] = {true, u"/opt/job.py", true,
                                            "/usr/bin/env -S python3 -u"};
  platform.program_files[u"/opt/run"] = {true, u"/opt/run", true,
                                         " /bin/sh -e"};
  platform.program_files[u"python3"] = {true, u"/usr/bin/python3.11", false,
                                        ""};
  platform.program_files[u"/bin/sh"] = {true, u"/usr/bin/dash", false, ""};
  EXPECT_EQ(InspectProgramView(platform, u"/opt/job.py").runs_as,
            u"/usr/bin/python3.11");
  EXPECT_EQ(InspectProgramView(platform, u"/opt/run").runs_as,
            u"/usr/bin/dash");
  EXPECT_EQ(platform.inspected,
            (std::vector<WideString>{u"/opt/job.py", u"python3", u"/opt/run",
                                     u"/bin/sh"}));
  // Not a Linux path, or the platform cannot tell: nothing is claimed.
  EXPECT_EQ(InspectProgramView(platform, u"C:\\x.py").kind,
            ProgramKind::kUnknown);
  EXPECT_EQ(InspectProgramView(platform, u"/unknown").kind,
            ProgramKind::kUnknown);
}

}  // namespace
}  // namespace velmora::check
