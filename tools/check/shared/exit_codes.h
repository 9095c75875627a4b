// The exit codes of velmora-check: the verdict of the report on now, and
// what --history could read; the same codes whichever question was asked.
#ifndef VELMORA_TOOLS_CHECK_SHARED_EXIT_CODES_H_
#define VELMORA_TOOLS_CHECK_SHARED_EXIT_CODES_H_

namespace velmora::check {

// The exit codes of velmora-check, carried in --json too.
inline constexpr int kExitRequest = 0;  // Velmora would ask to suspend
inline constexpr int kExitVetoed = 1;   // a running program stops it
inline constexpr int kExitUsage = 2;    // bad command line
// Velmora would ask, as far as this run can see: processes it could not
// read may hold a listed program.
inline constexpr int kExitAsFarAsSeen = 3;
// The configuration file exists but cannot be read: Velmora makes no
// request.
inline constexpr int kExitUnreadableConfig = 4;
// Velmora would ask, but this machine cannot sleep (or hibernate) as asked.
inline constexpr int kExitCannotSuspend = 5;
// --history: the system's records could not be read.
inline constexpr int kExitNoRecords = 6;

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_SHARED_EXIT_CODES_H_
