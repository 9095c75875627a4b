// The sentences on programs that run as another file than the one named: a
// filter or a path naming a link or a script, and filters that match an
// interpreter or many programs. All UTF-8.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_PROGRAM_WORDS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_PROGRAM_WORDS_H_

#include <string>

#include "tools/check/now/report.h"

namespace velmora::check {

// The sentence on a kScript, kLinkedProgram, kInterpreter or kManyPrograms
// note, without its line number.
std::string ProgramNoteMessage(const Note& note);

// What a running program from a path given with --path shows as, and what
// that meets; empty when it runs as itself or that cannot be told.
std::string ProgramAnswerText(const PathAnswer& answer, PathStyle style);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_PROGRAM_WORDS_H_
