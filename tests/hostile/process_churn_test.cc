// SnapshotProcessPaths through the Linux provider while processes start and
// end as fast as the machine allows: every handle the scan opens is closed,
// no descriptor is left behind, and a vanished process never cuts the walk
// short.
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/text_codec.h"
#include "scan/process_paths.h"

extern char** environ;

namespace velmora {
namespace {

// Forwards to a real provider and keeps count of the handles it issues and
// closes.
class CountingPlatform : public Platform {
 public:
  explicit CountingPlatform(std::unique_ptr<Platform> real)
      : real_(std::move(real)) {}

  // Handles issued and not yet closed, and closes of handles not open.
  std::map<Handle, int> open;
  int bad_closes = 0;

  DWORD GetModuleFileNameW(Handle m, char16_t* f, DWORD s) override {
    return real_->GetModuleFileNameW(m, f, s);
  }
  BOOL PathRemoveFileSpecW(char16_t* p) override {
    return real_->PathRemoveFileSpecW(p);
  }
  BOOL PathAppendW(char16_t* p, const char16_t* m) override {
    return real_->PathAppendW(p, m);
  }
  Handle CreateFileW(const char16_t* n, DWORD a, DWORD s, void* sa, DWORD c,
                     DWORD f, Handle t) override {
    return Issued(real_->CreateFileW(n, a, s, sa, c, f, t));
  }
  DWORD GetFileSize(Handle f) override { return real_->GetFileSize(f); }
  BOOL ReadFile(Handle f, void* b, DWORD n, DWORD* r, void* o) override {
    return real_->ReadFile(f, b, n, r, o);
  }
  BOOL CloseHandle(Handle h) override {
    if (open.erase(h) == 0) ++bad_closes;
    return real_->CloseHandle(h);
  }
  int MultiByteToWideChar(UINT cp, DWORD f, const char* mb, int mbl,
                          char16_t* w, int wl) override {
    return real_->MultiByteToWideChar(cp, f, mb, mbl, w, wl);
  }
  const char16_t* GetCommandLineW() override {
    return real_->GetCommandLineW();
  }
  const char16_t* PathGetArgsW(const char16_t* c) override {
    return real_->PathGetArgsW(c);
  }
  Handle CreateToolhelp32Snapshot(DWORD f, DWORD p) override {
    return Issued(real_->CreateToolhelp32Snapshot(f, p));
  }
  BOOL Process32FirstW(Handle s, ProcessEntry32W* e) override {
    return real_->Process32FirstW(s, e);
  }
  BOOL Process32NextW(Handle s, ProcessEntry32W* e) override {
    return real_->Process32NextW(s, e);
  }
  Handle OpenProcess(DWORD a, BOOL i, DWORD p) override {
    return Issued(real_->OpenProcess(a, i, p));
  }
  BOOL QueryFullProcessImageNameW(Handle p, DWORD f, char16_t* e,
                                  DWORD* s) override {
    return real_->QueryFullProcessImageNameW(p, f, e, s);
  }
  BOOL ReleaseProcessAccess() override { return real_->ReleaseProcessAccess(); }
  DWORD GetLastError() override { return real_->GetLastError(); }
  DWORD GetFileAttributesW(const char16_t* n) override {
    return real_->GetFileAttributesW(n);
  }
  BOOL SetSuspendState(BOOL, BOOL, BOOL) override {
    ADD_FAILURE() << "the scan must never ask for sleep";
    return 0;
  }

 private:
  Handle Issued(Handle handle) {
    if (handle != kNullHandle && handle != kInvalidHandleValue) {
      ++open[handle];
    }
    return handle;
  }
  std::unique_ptr<Platform> real_;
};

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the listing's own descriptor
}

pid_t Spawn(const char* path, std::vector<const char*> argv) {
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, path, nullptr, nullptr,
                  const_cast<char* const*>(argv.data()), environ) != 0) {
    return -1;
  }
  return pid;
}

WideString OwnImage() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? DecodeUtf8({buffer, static_cast<std::size_t>(n)})
               : WideString();
}

TEST(ProcessChurnTest, ScanClosesEverythingAndWalksToTheEnd) {
  std::atomic<bool> stop = false;
  std::atomic<int> started = 0;
  auto churn = [&] {
    while (!stop) {
      const pid_t pid = Spawn("/bin/true", {"true"});
      if (pid > 0) {
        waitpid(pid, nullptr, 0);
        ++started;
      }
    }
  };
  std::vector<std::thread> churners;
  for (int i = 0; i < 2; ++i) churners.emplace_back(churn);

  // A program that keeps running, started after the churn began.
  while (started < 20) std::this_thread::yield();
  const pid_t steady = Spawn("/bin/sleep", {"sleep", "60"});
  ASSERT_GT(steady, 0);

  CountingPlatform platform(NewLinuxPlatform(0, nullptr));
  const WideString own = OwnImage();
  const int descriptors = OpenDescriptors();
  int missing = 0;
  for (int round = 0; round < 200; ++round) {
    ProcessPathSet paths;
    EXPECT_TRUE(SnapshotProcessPaths(platform, paths));
    if (!paths.contains(own) || !paths.contains(u"/usr/bin/sleep")) ++missing;
  }
  stop = true;
  for (std::thread& thread : churners) thread.join();
  kill(steady, SIGKILL);
  waitpid(steady, nullptr, 0);

  EXPECT_GT(started.load(), 20);
  EXPECT_EQ(missing, 0) << "a running program was left out of a snapshot";
  EXPECT_TRUE(platform.open.empty()) << platform.open.size() << " still open";
  EXPECT_EQ(platform.bad_closes, 0);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace velmora
