#include "tools/check/now/render/program_words.h"

#include "tools/check/shared/plain_words.h"

namespace velmora::check {
namespace {

// The file name of `path`, behind its last separator.
std::u16string_view FileName(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

// How to keep the machine awake while a job runs, without a filter that
// matches every program its interpreter runs.
std::string ScriptAdvice(std::u16string_view script, PathStyle style) {
  if (style == PathStyle::kWindows) {
    return "; a filter on that program would match every script it runs. "
           "Give the job a path of its own instead, for example a Python "
           "virtual environment in the job's folder "
           "(C:\\Tools\\backup\\venv\\Scripts\\python.exe), and list that "
           "path";
  }
  const bool whole = !script.empty() && script.front() == u'/' &&
                     script.find_first_of(u"*?") == std::u16string_view::npos;
  const std::string path = whole ? U8(script) : "/path/to/the/script";
  const std::string name = whole ? U8(FileName(script)) : "backup";
  return "; a filter on the interpreter would match every program it runs. "
         "To keep the machine awake while the job runs, start it as "
         "systemd-inhibit --what=sleep --who=" +
         name + " --why=\"" + name + " is running\" " + path +
         " (Velmora's request respects that lock, through logind), or give "
         "the job an interpreter at a path of its own (python3 -m venv "
         "--copies makes one) and list that path";
}

std::string ScriptMessage(const Note& note) {
  const bool windows = note.style == PathStyle::kWindows;
  std::string text = Quoted(note.text) + " names a script";
  if (!note.detail.empty()) text += " (#!" + U8(note.detail) + ")";
  if (!note.subject.empty()) {
    text += ": it runs as " + U8(note.subject) +
            ", which is what running programs from it show as, so it never "
            "matches them";
  } else if (windows) {
    text +=
        ", but a running script shows as the program that runs it "
        "(python.exe, powershell.exe, wscript.exe, cmd.exe), so it never "
        "matches";
  } else {
    text +=
        ", but a running script shows as its interpreter (for example "
        "/usr/bin/python3.11 or /usr/bin/bash), so it never matches";
  }
  return text + ScriptAdvice(note.text, note.style);
}

}  // namespace

std::string ProgramNoteMessage(const Note& note) {
  const std::string subject = U8(note.subject);
  switch (note.kind) {
    case NoteKind::kScript:
      return ScriptMessage(note);
    case NoteKind::kLinkedProgram:
      return Quoted(note.text) + " is a link to " + subject +
             ": running programs from it show as " + subject +
             ", so it never matches them; a filter on " + subject +
             " would match every program run from that file, through the "
             "link or not. Give the job a copy of its own (cp, not ln -s) "
             "and list that path, or start it with systemd-inhibit "
             "--what=sleep";
    case NoteKind::kInterpreter:
      return Quoted(note.text) + " matches the interpreter " + subject +
             ": it stops Velmora's request while any program that "
             "interpreter runs is running, not only the one you mean" +
             (note.count > 0 ? " (it matches " +
                                   Plural(note.count, "running program",
                                          "running programs") +
                                   " now)"
                             : std::string()) +
             (note.style == PathStyle::kPosix
                  ? "; for one job, start it with systemd-inhibit "
                    "--what=sleep, or give it a path of its own"
                  : "; for one job, give it a path of its own");
    case NoteKind::kManyPrograms:
      return Quoted(note.text) + " matches " + Number(note.count) +
             " of the programs running now (for example " + subject +
             "): each of them stops Velmora's request; make it narrower if "
             "that is not what you mean";
    default:
      return "?";
  }
}

std::string ProgramAnswerText(const PathAnswer& answer, PathStyle style) {
  const ProgramView& view = answer.program;
  if (view.kind != ProgramKind::kLink && view.kind != ProgramKind::kScript) {
    return "";
  }
  std::string text;
  if (view.kind == ProgramKind::kLink) {
    text = "It is a link to " + U8(view.real_path) +
           ": running programs show as " + U8(view.runs_as);
  } else if (view.runs_as.empty()) {
    return "It is a script (#!" + U8(view.line) +
           "): a running script shows as its interpreter, which cannot be "
           "found here" +
           ScriptAdvice(answer.path, style) + ".";
  } else {
    text = "It is a script (#!" + U8(view.line) + "): it runs as " +
           U8(view.runs_as) + ", and running programs show as that path";
  }
  if (answer.runs_as_matches.empty()) {
    text += ", which no filter matches";
  } else {
    text +=
        ", which " +
        std::string(answer.runs_as_matches.size() == 1 ? "one filter matches"
                                                       : "filters match") +
        " (line " + Number(answer.runs_as_matches.front().line) + ")";
    if (view.runs_as_interpreter) {
      text += ", for every program that interpreter runs";
    }
  }
  if (view.kind == ProgramKind::kScript)
    text += ScriptAdvice(answer.path, style);
  return text + ".";
}

}  // namespace velmora::check
