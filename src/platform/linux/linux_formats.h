// The formats the Linux provider reads and writes, as pure functions so that
// they can be tested anywhere: the command line built from argv, paths on
// '/', /proc entry names and the link text of /proc/PID/exe. (The formats
// only the companions read are facts/fact_formats.h.)
#ifndef VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_
#define VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velmora {

namespace linux_formats {

// --- Command line ---

// The command line GetCommandLineW serves: argv[0] (UTF-8, malformed bytes to
// U+FFFD) in double quotes with every '"' in it dropped, so that
// PathGetArgsW skips it exactly whatever it holds (blanks, "-h"); then, when
// there are arguments, one space and the arguments joined by single spaces,
// each unchanged (a tab or a quote inside one is kept). With argc 0 or a null
// argv the program name is empty: "\"\"".
std::u16string BuildCommandLine(int argc, const char* const* argv);

// The arguments portion of that command line: `count` arguments (UTF-8,
// malformed bytes to U+FFFD) joined by single spaces, each unchanged. Empty
// for none or a null `args`.
std::u16string JoinArguments(int count, const char* const* args);

// PathGetArgsW: the position behind the first space that is not inside
// double quotes; the terminating NUL when there is none. Null for null.
const char16_t* FindArguments(const char16_t* command_line);

// --- Paths on '/' ---

// PathRemoveFileSpecW: cuts `path` (NUL-terminated) before its last '/'.
// The root keeps its slash ("/velmora" becomes "/"); a path without a slash
// becomes empty. Returns true when something was removed.
bool RemoveFileSpec(char16_t* path);

// PathAppendW on a kMaxPath-unit buffer: appends `more`, less its leading
// slashes, behind exactly one '/'. Returns false, leaving `path` unchanged,
// when the result with its NUL would exceed kMaxPath units.
bool AppendPath(char16_t* path, const char16_t* more);

// Copies `text` into `out` (capacity `size` units) the way
// GetModuleFileNameW does: cut to size - 1 units, always NUL-terminated.
// Returns the units written without the NUL; 0 when `size` is 0.
DWORD CopyTruncated(std::u16string_view text, char16_t* out, DWORD size);

// --- /proc ---

// The process identifier a /proc directory entry stands for: a name of ASCII
// digits without a leading zero whose value fits a DWORD and is not 0.
// Anything else ("self", "sys", "1a", "007") is not a process.
std::optional<DWORD> ParseProcEntryName(std::string_view name);

// The marker the kernel appends to the link text of /proc/PID/exe when the
// image was removed or replaced after the process started.
inline constexpr std::string_view kDeletedSuffix = " (deleted)";

// The image path in the link text `link` of /proc/PID/exe. When `link` ends
// in kDeletedSuffix the marker is dropped, unless `link_names_image` says
// that the full text, suffix included, is the name of the running image (a
// file really named "x (deleted)").
std::string_view ImagePathFromLink(std::string_view link,
                                   bool link_names_image);

}  // namespace linux_formats
}  // namespace velmora

#endif  // VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_
