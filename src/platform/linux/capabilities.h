// Giving up CAP_SYS_PTRACE, the one capability the service holds, once the
// process snapshot no longer needs it.
#ifndef VELMORA_PLATFORM_LINUX_CAPABILITIES_H_
#define VELMORA_PLATFORM_LINUX_CAPABILITIES_H_

namespace velmora::capabilities {

// Removes CAP_SYS_PTRACE from this thread's effective, permitted and
// inheritable sets (capset) and clears its ambient set, then drops it from
// the bounding set. The bounding set takes CAP_SETPCAP, which root has and
// the service's user does not; without it the process sets no_new_privs
// instead, which keeps any later execve from gaining what the bounding set
// still names (and Velmora executes nothing). Other capabilities are kept.
// Returns true when, read back afterwards, CAP_SYS_PTRACE is in none of the
// four sets and the bounding set either lacks it or no_new_privs is set;
// also true for a process that never held it. False when a call fails in
// another way, or the capability is still there.
bool DropProcessTracing();

}  // namespace velmora::capabilities

#endif  // VELMORA_PLATFORM_LINUX_CAPABILITIES_H_
