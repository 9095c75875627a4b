// The formats only the companions read, as pure functions so that they can
// be tested anywhere: the kernel's process status, the sleep hook's record
// of the last wake, and logind's answers.
#ifndef VELMORA_PLATFORM_LINUX_FACTS_FACT_FORMATS_H_
#define VELMORA_PLATFORM_LINUX_FACTS_FACT_FORMATS_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/system_facts.h"

namespace velmora::fact_formats {

// --- /proc ---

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

// --- logind ---

// logind's answer to CanSuspend/CanHibernate ("yes", "no", "na",
// "challenge"); kUnknown for any other text.
PowerAnswer PowerAnswerFromLogind(std::string_view answer);

}  // namespace velmora::fact_formats

#endif  // VELMORA_PLATFORM_LINUX_FACTS_FACT_FORMATS_H_
