// The words both renderers share: the name of each value for --json, the
// words for a person, and the sentences on the configuration, a process and
// a note. All UTF-8.
#ifndef VELMORA_TOOLS_CHECK_NOW_RENDER_REPORT_WORDS_H_
#define VELMORA_TOOLS_CHECK_NOW_RENDER_REPORT_WORDS_H_

#include <string>

#include "config/config_observer.h"
#include "platform/regex_engine.h"
#include "platform/system_facts.h"
#include "tools/check/now/report.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check {

// The name of each value in --json.
const char* NameOf(ConfigEncoding value);
const char* NameOf(ConfigProblem value);
const char* NameOf(NoteKind value);
const char* NameOf(ProcessOutcome value);
const char* NameOf(UnreadKind value);
const char* NameOf(SearchOutcome value);
const char* NameOf(Privilege value);
const char* NameOf(PowerAnswer value);
const char* NameOf(ProgramKind value);

// The words for a person; null for UnreadKind::kOther, which says nothing
// more than the outcome.
const char* TextOf(ProcessOutcome value);
const char* TextOf(UnreadKind value);
const char* TextOf(PowerAnswer value);

// How the file was decoded; ANSI depends on the system.
std::string EncodingText(ConfigEncoding encoding, bool windows);

// Why the file gave no text, with the error code or size where they help.
std::string ProblemText(const ConfigFacts& config);

// The name of Velmora's reading of the file in --json: "read", "missing",
// "unreadable".
const char* NameOf(ConfigFileState value);

// What Velmora makes of a file it did not read, and what to do about it; empty
// for a file that was read.
std::string ConfigConsequence(const ConfigFacts& config, bool windows);

// "process 12 (vlc, user ann)": what the system says of a process.
std::string ProcessText(const ProcessFact& process);

// One sentence on a note, without the line number.
std::string NoteMessage(const Note& note);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_RENDER_REPORT_WORDS_H_
