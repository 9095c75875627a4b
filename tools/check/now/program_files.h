// What a running program started from a file shows as. The system names the
// file it runs: a link's target, every link on the way followed, and for a
// script its interpreter. A filter on the path typed then never matches.
// The rules are pure functions; the file I/O is the platform's
// (InspectProgram).
#ifndef VELMORA_TOOLS_CHECK_NOW_PROGRAM_FILES_H_
#define VELMORA_TOOLS_CHECK_NOW_PROGRAM_FILES_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_facts.h"
#include "platform/types.h"
#include "tools/check/now/report.h"

namespace velmora::check {

// A script's "#!" line as the kernel reads it: behind the "#!", blanks
// (spaces, tabs), the interpreter up to the next blank, then the rest as
// one argument, trimmed of blanks. Nothing when it names no interpreter.
struct Shebang {
  std::string interpreter;
  std::string argument;
  bool operator==(const Shebang&) const = default;
};
std::optional<Shebang> ParseShebang(std::string_view line);

// The command env(1) starts for the argument `argument` of its "#!" line:
// the first word that is neither an option nor a NAME=value assignment
// ("-S" splits the argument into words as env does). Empty when none.
std::string EnvCommand(std::string_view argument);

// Whether `path` is an interpreter's or a shell's: its file name, less
// ".exe" and less a version behind it (python3.11, perl5.36.0, lua5.4), is
// one that runs scripts.
bool IsInterpreter(std::u16string_view path);

// The view of `given`, inspected as `file`, whose script (if it is one) is
// run by `runner`: the interpreter, or the command env starts.
ProgramView ClassifyProgram(const WideString& given, const ProgramFile& file,
                            const std::optional<ProgramFile>& runner);

// Inspects `path` and its interpreter through `facts`; kUnknown for a path
// that is not absolute in the Linux way.
ProgramView InspectProgramView(SystemFacts& facts, const WideString& path);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_PROGRAM_FILES_H_
