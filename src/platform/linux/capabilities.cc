#include "platform/linux/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace velmora::capabilities {
namespace {

// glibc wraps neither call; the kernel's version 3 interface takes two
// 32-bit words per set.
struct CapabilitySets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool GetSets(CapabilitySets* sets) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, sets->data) == 0;
}

bool SetSets(const CapabilitySets& sets) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, sets.data) == 0;
}

constexpr int kWord = CAP_TO_INDEX(CAP_SYS_PTRACE);
constexpr std::uint32_t kBit = CAP_TO_MASK(CAP_SYS_PTRACE);

bool HeldIn(const CapabilitySets& sets) {
  const __user_cap_data_struct& word = sets.data[kWord];
  return ((word.effective | word.permitted | word.inheritable) & kBit) != 0;
}

}  // namespace

bool DropProcessTracing() {
  // The bounding set first, while CAP_SETPCAP (when held at all) is still
  // effective. EPERM means this process lacks CAP_SETPCAP: no_new_privs then
  // stands in for it below. EINVAL: a kernel without the capability.
  bool bounding_dropped =
      ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0) == 0;
  if (!bounding_dropped && errno != EPERM && errno != EINVAL) return false;

  CapabilitySets sets;
  if (!GetSets(&sets)) return false;
  if (HeldIn(sets)) {
    __user_cap_data_struct& word = sets.data[kWord];
    word.effective &= ~kBit;
    word.permitted &= ~kBit;
    word.inheritable &= ~kBit;
    // Lowering one's own sets needs no privilege.
    if (!SetSets(sets)) return false;
  }
  // A capability leaves the ambient set with the inheritable one; clearing
  // it outright also covers a kernel that added it some other way. EINVAL:
  // a kernel without ambient capabilities.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 &&
      errno != EINVAL) {
    return false;
  }
  if (!bounding_dropped) {
    bounding_dropped = ::prctl(PR_CAPBSET_READ, CAP_SYS_PTRACE, 0, 0, 0) == 0;
  }
  if (!bounding_dropped && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return false;
  }

  // Read back: only what the kernel says now counts.
  CapabilitySets after;
  if (!GetSets(&after) || HeldIn(after)) return false;
  const int ambient =
      ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_SYS_PTRACE, 0, 0);
  if (ambient > 0) return false;
  return bounding_dropped || ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
}

}  // namespace velmora::capabilities
