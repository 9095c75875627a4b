#include "tools/check/now/gather_programs.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "scan/veto.h"
#include "tools/check/now/program_files.h"

namespace velmora::check {
namespace {

// Where the usual interpreters live, for filters that would match one that
// does not happen to run now.
constexpr std::u16string_view kPosixInterpreters[] = {
    u"/usr/bin/python3", u"/usr/bin/python3.11", u"/usr/bin/perl",
    u"/usr/bin/bash",    u"/usr/bin/dash",       u"/usr/bin/sh",
    u"/usr/bin/ruby",    u"/usr/bin/node",       u"/usr/bin/php",
    u"/usr/bin/lua5.4",
};
constexpr std::u16string_view kWindowsInterpreters[] = {
    u"C:\\Windows\\System32\\cmd.exe",
    u"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
    u"C:\\Windows\\System32\\wscript.exe",
    u"C:\\Windows\\System32\\cscript.exe",
    u"C:\\Program Files\\PowerShell\\7\\pwsh.exe",
    u"C:\\Program Files\\Python312\\python.exe",
    u"C:\\Program Files\\nodejs\\node.exe",
};

Note MakeNote(NoteKind kind, std::size_t line, const WideString& text,
              PathStyle style) {
  Note note;
  note.kind = kind;
  note.line = line;
  note.text = text;
  note.style = style;
  return note;
}

// Whether `pattern` matches the interpreter at `path` for its name: it
// matches that path, and not a file of another name in the same folder
// (which would make it a filter on the folder).
bool MatchesInterpreter(const WideString& path, const WideString& pattern) {
  if (!IsInterpreter(path) || !PathMatchesFilter(path, pattern)) return false;
  const std::size_t cut = path.find_last_of(u"/\\");
  const WideString sibling =
      (cut == WideString::npos ? WideString() : path.substr(0, cut + 1)) +
      u"\u0001";
  return !PathMatchesFilter(sibling, pattern);
}

}  // namespace

std::optional<Note> ProgramNote(SystemFacts& facts, const ConfigLine& line,
                                PathStyle style) {
  if (line.kind != LineKind::kWildcardFilter ||
      line.text.find_first_of(u"*?") != WideString::npos) {
    return std::nullopt;
  }
  const ProgramView view = InspectProgramView(facts, line.text);
  if (view.kind != ProgramKind::kLink && view.kind != ProgramKind::kScript) {
    return std::nullopt;
  }
  // A filter that still matches what runs needs no note.
  if (!view.runs_as.empty() && PathMatchesFilter(view.runs_as, line.stored)) {
    return std::nullopt;
  }
  Note note =
      MakeNote(view.kind == ProgramKind::kLink ? NoteKind::kLinkedProgram
                                               : NoteKind::kScript,
               line.number, line.text, style);
  note.subject = view.runs_as;
  note.detail = view.line;
  return note;
}

std::optional<Note> BroadMatchNote(const FilterFact& filter,
                                   const std::vector<WideString>& matched,
                                   bool running, PathStyle style) {
  if (filter.matches_empty || !filter.compiles || filter.same_as_line) {
    return std::nullopt;
  }
  Note note = MakeNote(NoteKind::kInterpreter, filter.line, filter.text, style);
  note.count = running ? matched.size() : 0;
  const auto interpreter =
      std::find_if(matched.begin(), matched.end(), [&](const WideString& p) {
        return MatchesInterpreter(p, filter.pattern);
      });
  if (interpreter != matched.end()) {
    note.subject = *interpreter;
    return note;
  }
  auto probe = [&](auto& paths) {
    for (std::u16string_view path : paths) {
      if (MatchesInterpreter(WideString(path), filter.pattern)) {
        note.subject = path;
        return true;
      }
    }
    return false;
  };
  if (style == PathStyle::kPosix ? probe(kPosixInterpreters)
                                 : probe(kWindowsInterpreters)) {
    return note;
  }
  if (running && matched.size() > kFewPrograms) {
    note.kind = NoteKind::kManyPrograms;
    note.subject = matched.front();
    return note;
  }
  return std::nullopt;
}

}  // namespace velmora::check
