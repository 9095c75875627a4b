// The formats the Linux provider reads and writes, as pure functions so that
// they can be tested anywhere: the command line built from argv, paths on
// '/', /proc entry names, the link text of /proc/PID/exe, and (for the
// companion) the kernel's process status and logind's answers.
#ifndef VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_
#define VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/system_facts.h"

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

// --- Diagnostics (velmora-check only) ---

// Whether the text of /proc/PID/stat describes a kernel thread: its flags
// field (the ninth, counted behind the name in parentheses, which may itself
// hold blanks and parentheses) carries the kernel's PF_KTHREAD bit. False
// for text that does not parse.
bool StatIsKernelThread(std::string_view stat);

// The real user id on the "Uid:" line of /proc/PID/status; nothing when the
// line is missing or malformed.
std::optional<std::uint32_t> StatusRealUid(std::string_view status);

// --- The sleep hook's record ---

// The moment the machine last woke, in microseconds of CLOCK_BOOTTIME, from
// the text the package's sleep hook writes: the first field of /proc/uptime
// at the resume ("12345.67", seconds with up to six decimals) and a newline.
// Nothing for any other text.
std::optional<std::uint64_t> ParseWakeRecord(std::string_view text);

// logind's answer to CanSuspend/CanHibernate ("yes", "no", "na",
// "challenge"); kUnknown for any other text.
PowerAnswer PowerAnswerFromLogind(std::string_view answer);

}  // namespace linux_formats
}  // namespace velmora

#endif  // VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_
