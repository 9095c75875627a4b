#include "platform/linux/capabilities.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace velmora::capabilities {
namespace {

constexpr std::uint64_t kPtrace = std::uint64_t{1} << CAP_SYS_PTRACE;
constexpr std::uint64_t kSetPcap = std::uint64_t{1} << CAP_SETPCAP;

// The kernel's own account of this process's sets.
struct Sets {
  std::uint64_t inheritable = 0, permitted = 0, effective = 0, bounding = 0,
                ambient = 0;
  bool no_new_privs = false;
};

Sets ReadSets() {
  Sets sets;
  std::ifstream status("/proc/self/status");
  std::string key, value;
  while (status >> key >> value) {
    const auto hex = [&value] { return std::stoull(value, nullptr, 16); };
    if (key == "CapInh:") sets.inheritable = hex();
    if (key == "CapPrm:") sets.permitted = hex();
    if (key == "CapEff:") sets.effective = hex();
    if (key == "CapBnd:") sets.bounding = hex();
    if (key == "CapAmb:") sets.ambient = hex();
    if (key == "NoNewPrivs:") sets.no_new_privs = value == "1";
  }
  return sets;
}

// Removes CAP_SETPCAP from the effective and permitted sets, as the
// service's user never has it.
bool LoseSetPcap() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_TO_INDEX(CAP_SETPCAP)].effective &= ~CAP_TO_MASK(CAP_SETPCAP);
  data[CAP_TO_INDEX(CAP_SETPCAP)].permitted &= ~CAP_TO_MASK(CAP_SETPCAP);
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs `body` in a child process, whose sets it may change freely; true when
// the child's checks all held.
template <typename Body>
bool InChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = body();
    ::_exit(ok && !::testing::Test::HasFailure() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whatever the process held, afterwards CAP_SYS_PTRACE is in no set it could
// use or pass on, and the capabilities it did not name are kept.
TEST(DropProcessTracingTest, GoneFromEverySetOthersKept) {
  EXPECT_TRUE(InChild([] {
    const Sets before = ReadSets();
    if (!DropProcessTracing()) return false;
    const Sets after = ReadSets();
    EXPECT_EQ(after.effective & kPtrace, 0u);
    EXPECT_EQ(after.permitted & kPtrace, 0u);
    EXPECT_EQ(after.inheritable & kPtrace, 0u);
    EXPECT_EQ(after.ambient & kPtrace, 0u);
    EXPECT_TRUE((after.bounding & kPtrace) == 0 || after.no_new_privs);
    EXPECT_EQ(after.effective, before.effective & ~kPtrace);
    EXPECT_EQ(after.permitted, before.permitted & ~kPtrace);
    // Once more: nothing left to drop is no failure.
    return DropProcessTracing();
  }));
}

// The service's user holds CAP_SYS_PTRACE without CAP_SETPCAP, which the
// bounding set needs: the capability still leaves the other sets, and
// no_new_privs keeps an execve from bringing it back.
TEST(DropProcessTracingTest, WithoutSetPcapNoNewPrivsStandsIn) {
  if (::prctl(PR_CAPBSET_READ, CAP_SETPCAP, 0, 0, 0) != 1 ||
      (ReadSets().permitted & (kPtrace | kSetPcap)) != (kPtrace | kSetPcap)) {
    GTEST_SKIP() << "needs CAP_SYS_PTRACE and CAP_SETPCAP to start from";
  }
  EXPECT_TRUE(InChild([] {
    if (!LoseSetPcap()) return false;
    EXPECT_FALSE(ReadSets().no_new_privs);
    if (!DropProcessTracing()) return false;
    const Sets after = ReadSets();
    EXPECT_EQ((after.effective | after.permitted | after.inheritable |
               after.ambient) &
                  kPtrace,
              0u);
    EXPECT_NE(after.bounding & kPtrace, 0u);
    EXPECT_TRUE(after.no_new_privs);
    return true;
  }));
}

}  // namespace
}  // namespace velmora::capabilities
