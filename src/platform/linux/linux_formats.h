// The formats the Linux provider reads and writes, as pure functions so that
// they can be tested anywhere: handles, the command line built from argv,
// paths on '/', /proc entry names and the link text of /proc/PID/exe, and
// the Windows error codes the companion reads.
#ifndef VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_
#define VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velmora {

namespace linux_formats {

// --- Handles ---

// A file descriptor as a Handle: fd + 1, so that descriptor 0 never becomes
// kNullHandle and no descriptor (an int, at most INT_MAX) can reach
// kInvalidHandleValue. Every handle the provider issues is one of these.
Handle HandleFromFd(int fd);
// The descriptor behind `handle`; -1 for kNullHandle, kInvalidHandleValue and
// any value no descriptor maps to.
int FdFromHandle(Handle handle);

// Process handles hold no descriptor (the image is read by path, which costs
// no more system calls than the listing itself); the provider numbers them
// from kFirstProcessHandle up. That range lies above every HandleFromFd value
// and below kInvalidHandleValue, so FdFromHandle refuses them and no
// descriptor handle is ever taken for one.
inline constexpr Handle kFirstProcessHandle = static_cast<Handle>(INT_MAX) + 2;
// True for the values of that range.
bool IsProcessHandle(Handle handle);
// The process handle value that follows `handle`, back to
// kFirstProcessHandle when the range is used up.
Handle NextProcessHandle(Handle handle);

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

// The Windows error code GetLastError gives for a failed open with `error`
// (an errno value): ENOENT kErrorFileNotFound; ENOTDIR kErrorPathNotFound;
// EACCES, EPERM and EISDIR kErrorAccessDenied (what Windows says for a
// folder); kErrorUnknown for anything else.
DWORD WindowsErrorFromErrno(int error);

// Whether the text of /proc/PID/stat describes a kernel thread: its flags
// field (the ninth, counted behind the name in parentheses, which may itself
// hold blanks and parentheses) carries the kernel's PF_KTHREAD bit. False
// for text that does not parse.
bool StatIsKernelThread(std::string_view stat);

// The real user id on the "Uid:" line of /proc/PID/status; nothing when the
// line is missing or malformed.
std::optional<std::uint32_t> StatusRealUid(std::string_view status);

// What a failed readlink of /proc/PID/exe with `error` (an errno value) says
// about a process that is not a kernel thread: EACCES and EPERM mean it is
// hidden from this user (another user's process); ENOENT and ESRCH that it
// has ended; kUnknown for anything else.
ImageAccess ImageAccessFromErrno(int error);

// logind's answer to CanSuspend/CanHibernate ("yes", "no", "na",
// "challenge"); kUnknown for any other text.
PowerAnswer PowerAnswerFromLogind(std::string_view answer);

}  // namespace linux_formats
}  // namespace velmora

#endif  // VELMORA_PLATFORM_LINUX_LINUX_FORMATS_H_
