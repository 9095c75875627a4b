#include "tools/check/now/program_files.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace velmora::check {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// The file name of `path` behind its last separator.
std::u16string_view FileName(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::optional<Shebang> ParseShebang(std::string_view line) {
  const std::size_t end = line.find('\n');
  if (end != std::string_view::npos) line = line.substr(0, end);
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !IsBlank(line[at])) ++at;
  if (at == start) return std::nullopt;
  Shebang shebang;
  shebang.interpreter = std::string(line.substr(start, at - start));
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::size_t stop = line.size();
  while (stop > at && IsBlank(line[stop - 1])) --stop;
  shebang.argument = std::string(line.substr(at, stop - at));
  return shebang;
}

std::string EnvCommand(std::string_view argument) {
  const std::vector<std::string_view> words = Words(argument);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "-u" || word == "-C" || word == "--unset" ||
        word == "--chdir") {
      ++i;  // the option's value
      continue;
    }
    if (word.starts_with("-S") && word.size() > 2) {
      return EnvCommand(word.substr(2));  // "-Spython3"
    }
    if (word.starts_with('-') || word.find('=') != std::string_view::npos) {
      continue;
    }
    return std::string(word);
  }
  return {};
}

bool IsInterpreter(std::u16string_view path) {
  static constexpr std::u16string_view kNames[] = {
      u"python", u"pythonw", u"py",      u"pypy",      u"perl", u"ruby",
      u"node",   u"nodejs",  u"deno",    u"bun",       u"php",  u"lua",
      u"luajit", u"tclsh",   u"wish",    u"rscript",   u"java", u"javaw",
      u"sh",     u"bash",    u"dash",    u"zsh",       u"ksh",  u"mksh",
      u"fish",   u"csh",     u"tcsh",    u"busybox",   u"pwsh", u"powershell",
      u"cmd",    u"wscript", u"cscript", u"osascript", u"env",  u"awk",
      u"gawk",   u"mawk",    u"guile",   u"racket",    u"sbcl", u"julia",
  };
  WideString name(FileName(path));
  LowerAsciiLetters(name);
  if (name.ends_with(u".exe")) name.resize(name.size() - 4);
  // A version behind the name: python3.11, perl5.36.0, lua5.4, php8.2.
  while (!name.empty() && ((name.back() >= u'0' && name.back() <= u'9') ||
                           name.back() == u'.' || name.back() == u'-')) {
    name.pop_back();
  }
  return std::find(std::begin(kNames), std::end(kNames), name) !=
         std::end(kNames);
}

ProgramView ClassifyProgram(const WideString& given, const ProgramFile& file,
                            const std::optional<ProgramFile>& runner) {
  ProgramView view;
  if (!file.found) return view;
  view.real_path = file.real_path;
  if (!file.script) {
    view.kind =
        view.real_path == given ? ProgramKind::kSelf : ProgramKind::kLink;
    view.runs_as = view.real_path;
  } else {
    view.kind = ProgramKind::kScript;
    view.line = DecodeUtf8(file.first_line);
    if (const std::optional<Shebang> shebang = ParseShebang(file.first_line)) {
      view.interpreter = DecodeUtf8(shebang->interpreter);
      if (FileName(view.interpreter) == u"env") {
        view.command = DecodeUtf8(EnvCommand(shebang->argument));
      }
    }
    if (runner && runner->found) view.runs_as = runner->real_path;
  }
  view.runs_as_interpreter =
      !view.runs_as.empty() && IsInterpreter(view.runs_as);
  return view;
}

ProgramView InspectProgramView(SystemFacts& facts, const WideString& path) {
  if (path.empty() || path.front() != u'/') return {};
  ProgramFile file;
  if (!facts.InspectProgram(path.c_str(), &file)) return {};
  std::optional<ProgramFile> runner;
  if (file.script) {
    if (const std::optional<Shebang> shebang = ParseShebang(file.first_line)) {
      // env finds its command on the search path; anything else is a path.
      std::string name = shebang->interpreter;
      const std::size_t slash = name.rfind('/');
      if (name.substr(slash == std::string::npos ? 0 : slash + 1) == "env") {
        name = EnvCommand(shebang->argument);
      }
      ProgramFile found;
      if (!name.empty() &&
          facts.InspectProgram(DecodeUtf8(name).c_str(), &found)) {
        runner = found;
      }
    }
  }
  return ClassifyProgram(path, file, runner);
}

}  // namespace velmora::check
