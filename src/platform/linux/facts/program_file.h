// What a program file runs as, for velmora-check: the file a name or a path
// leads to, every link followed, and the "#!" line of a script.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_PROGRAM_FILE_H_
#define VELMORA_PLATFORM_LINUX_FACTS_PROGRAM_FILE_H_

#include <string>

#include "platform/system_facts.h"

namespace velmora::program_file {

// The kernel reads this much of a file to find its "#!" line.
inline constexpr std::size_t kScriptHeadBytes = 256;

// Inspects `name`: an absolute path, or a name without '/', looked up in the
// directories of `search_path` (PATH's form) as env(1) and the shells do,
// the first executable regular file winning. `found` is false when there is
// no such file; a relative path is never resolved.
ProgramFile Inspect(const std::string& name, const std::string& search_path);

}  // namespace velmora::program_file

#endif  // VELMORA_PLATFORM_LINUX_FACTS_PROGRAM_FILE_H_
