#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/linux_handles.h"
#include "platform/text_codec.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace linux_handles;

class LinuxPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-linux-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* argv[] = {"/tmp/velmora", "-h"};
    platform_ = NewLinuxPlatform(2, const_cast<char**>(argv));
  }

  void TearDown() override {
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  Handle Open(const std::string& path) {
    return platform_->CreateFileW(DecodeUtf8(path).c_str(), kGenericRead,
                                  /*share_mode=*/0, nullptr, kOpenExisting,
                                  kFileAttributeNormal, kNullHandle);
  }

  // Starts a copy of sleep(1) at `path`; it is killed in TearDown.
  pid_t StartSleeper(const std::string& path) {
    fs::copy_file("/bin/sleep", path);
    fs::permissions(path, fs::perms::owner_all);
    const char* argv[] = {path.c_str(), "60", nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr,
                            const_cast<char**>(argv), environ),
              0);
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  // The image path the provider reports for `pid`, or nullopt.
  std::optional<std::u16string> ImageOf(pid_t pid, DWORD size = kMaxPath) {
    const Handle process = platform_->OpenProcess(
        kProcessQueryLimitedInformation, 0, static_cast<DWORD>(pid));
    if (process == kNullHandle) return std::nullopt;
    std::u16string buffer(std::max<DWORD>(size, kMaxPath) + 1, u'\0');
    DWORD capacity = size;
    const BOOL ok = platform_->QueryFullProcessImageNameW(
        process, 0, buffer.data(), &capacity);
    EXPECT_TRUE(platform_->CloseHandle(process));
    if (!ok) return std::nullopt;
    EXPECT_EQ(capacity, std::u16string(buffer.c_str()).size());
    return std::u16string(buffer.c_str());
  }

  std::string dir_;
  std::unique_ptr<LinuxPlatform> platform_;
  std::vector<pid_t> children_;
};

TEST_F(LinuxPlatformTest, ReadsAWholeFileAndClosesIt) {
  const Handle file = Open(WriteFile("Velmora.ini", "abcd"));
  ASSERT_NE(file, kInvalidHandleValue);
  ASSERT_NE(file, kNullHandle);
  EXPECT_EQ(platform_->GetFileSize(file), 4u);
  char buffer[6] = {};
  DWORD read = 99;
  EXPECT_TRUE(platform_->ReadFile(file, buffer, 4, &read, nullptr));
  EXPECT_EQ(read, 4u);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_TRUE(platform_->CloseHandle(file));
  EXPECT_FALSE(platform_->CloseHandle(file));
  EXPECT_EQ(platform_->GetFileSize(file), kInvalidFileSize);
}

TEST_F(LinuxPlatformTest, OpensOnlyExistingRegularFilesByAbsolutePath) {
  WriteFile("Velmora.ini", "[filters]\n*\n");
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"directory", dir_},
      {"missing file", dir_ + "/missing.ini"},
      // Would block in open(2) if it were opened like a file.
      {"FIFO", dir_ + "/fifo"},
      // Only a failed module lookup produces a relative path; the file in
      // the current directory must not stand in for the real one.
      {"relative path", "Velmora.ini"},
      {"empty path", ""},
  };
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Open(c.path), kInvalidHandleValue);
  }
  fs::current_path(cwd);
}

// What velmora-check asks right after a failed open, to say why.
TEST_F(LinuxPlatformTest, LastErrorAndAttributesSayWhyAnOpenFailed) {
  WriteFile("Velmora.ini", "[filters]\n*\n");
  struct Case {
    const char* name;
    std::string path;
    DWORD error;
    DWORD attributes;
  };
  const Case cases[] = {
      {"missing file", dir_ + "/missing.ini", kErrorFileNotFound,
       kInvalidFileAttributes},
      {"missing folder", dir_ + "/none/Velmora.ini", kErrorFileNotFound,
       kInvalidFileAttributes},
      {"file as a folder", dir_ + "/Velmora.ini/x", kErrorPathNotFound,
       kInvalidFileAttributes},
      {"directory", dir_, kErrorAccessDenied, kFileAttributeDirectory},
      {"relative path", "Velmora.ini", kErrorPathNotFound,
       kInvalidFileAttributes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Open(c.path), kInvalidHandleValue);
    EXPECT_EQ(platform_->GetLastError(), c.error);
    EXPECT_EQ(platform_->GetFileAttributesW(DecodeUtf8(c.path).c_str()),
              c.attributes);
  }
  EXPECT_EQ(
      platform_->GetFileAttributesW(DecodeUtf8(dir_ + "/Velmora.ini").c_str()),
      kFileAttributeNormal);
}

TEST_F(LinuxPlatformTest, SizeBeyond32BitsIsInvalid) {
  const std::string path = WriteFile("big", "");
  // Sparse, so it costs no disk space.
  fs::resize_file(path, (std::uintmax_t{1} << 32) + 1);
  const Handle file = Open(path);
  ASSERT_NE(file, kInvalidHandleValue);
  EXPECT_EQ(platform_->GetFileSize(file), kInvalidFileSize);
  EXPECT_TRUE(platform_->CloseHandle(file));
}

TEST_F(LinuxPlatformTest, ReadFileWaitsForTheWholeRequestOrTheEnd) {
  // A pipe delivers the bytes in two parts, as a short read(2) would.
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "all 8 bytes" : "end after 6 bytes");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
      EXPECT_EQ(::write(fds[1], "abcd", 4), 4);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(::write(fds[1], complete ? "efgh" : "ef", complete ? 4 : 2),
                complete ? 4 : 2);
      ::close(fds[1]);
    });
    char buffer[9] = {};
    DWORD read = 0;
    EXPECT_TRUE(
        platform_->ReadFile(HandleFromFd(fds[0]), buffer, 8, &read, nullptr));
    writer.join();
    EXPECT_EQ(read, complete ? 8u : 6u);
    EXPECT_STREQ(buffer, complete ? "abcdefgh" : "abcdef");
    EXPECT_TRUE(platform_->CloseHandle(HandleFromFd(fds[0])));
  }
}

TEST_F(LinuxPlatformTest, FailureValuesAreNotClosed) {
  EXPECT_FALSE(platform_->CloseHandle(kNullHandle));
  EXPECT_FALSE(platform_->CloseHandle(kInvalidHandleValue));
}

TEST_F(LinuxPlatformTest, BothCodePagesAreUtf8AndFlagsAreRefused) {
  const char input[] = "caf\xC3\xA9 \xFF";  // é, then a malformed byte
  for (UINT code_page : {kCpUtf8, kCpAcp}) {
    SCOPED_TRACE(code_page);
    const int needed =
        platform_->MultiByteToWideChar(code_page, 0, input, -1, nullptr, 0);
    ASSERT_EQ(needed, 7);
    std::u16string out(needed, u'#');
    EXPECT_EQ(platform_->MultiByteToWideChar(code_page, 0, input, -1,
                                             out.data(), needed),
              needed);
    EXPECT_EQ(out, std::u16string(u"caf\u00E9 \uFFFD\0", 7));
  }
  EXPECT_EQ(platform_->MultiByteToWideChar(kCpUtf8, 1, input, -1, nullptr, 0),
            0);
  EXPECT_EQ(platform_->MultiByteToWideChar(1252, 0, input, -1, nullptr, 0), 0);
}

TEST_F(LinuxPlatformTest, CommandLineComesFromArgv) {
  const char16_t* line = platform_->GetCommandLineW();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::u16string(line), u"\"/tmp/velmora\" -h");
  EXPECT_EQ(std::u16string(platform_->PathGetArgsW(line)), u"-h");
}

TEST_F(LinuxPlatformTest, ModulePathIsTheRunningExecutable) {
  std::u16string buffer(kMaxPath, u'\0');
  const DWORD length =
      platform_->GetModuleFileNameW(kNullHandle, buffer.data(), kMaxPath);
  ASSERT_GT(length, 0u);
  buffer.resize(length);
  EXPECT_TRUE(fs::equivalent(EncodeUtf8(buffer), "/proc/self/exe"));

  std::u16string small(8, u'#');
  EXPECT_EQ(platform_->GetModuleFileNameW(kNullHandle, small.data(), 5), 4u);
  EXPECT_EQ(std::u16string(small.c_str()), buffer.substr(0, 4));
}

TEST_F(LinuxPlatformTest, SnapshotListsThisProcessWithItsImage) {
  const Handle snapshot =
      platform_->CreateToolhelp32Snapshot(kTh32csSnapProcess, 0);
  ASSERT_NE(snapshot, kInvalidHandleValue);
  ASSERT_NE(snapshot, kNullHandle);
  ProcessEntry32W entry{};
  entry.dwSize = sizeof(entry) - 1;
  EXPECT_FALSE(platform_->Process32FirstW(snapshot, &entry));
  entry.dwSize = sizeof(entry);
  std::vector<DWORD> ids;
  for (BOOL ok = platform_->Process32FirstW(snapshot, &entry); ok;
       ok = platform_->Process32NextW(snapshot, &entry)) {
    ids.push_back(entry.th32ProcessID);
  }
  EXPECT_TRUE(platform_->CloseHandle(snapshot));
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<DWORD>(::getpid())),
            ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 0u), ids.end());
  // A closed snapshot is walked no more.
  EXPECT_FALSE(platform_->Process32FirstW(snapshot, &entry));

  std::u16string module(kMaxPath, u'\0');
  module.resize(
      platform_->GetModuleFileNameW(kNullHandle, module.data(), kMaxPath));
  if (module.size() + 1 >= kMaxPath) {
    GTEST_SKIP() << "the test binary's path is too long to be listed";
  }
  EXPECT_EQ(ImageOf(::getpid()), module);
}

TEST_F(LinuxPlatformTest, ImageNameMustFitWithItsNul) {
  const std::string path = dir_ + "/player";
  const pid_t pid = StartSleeper(path);
  ASSERT_GT(pid, 0);
  const DWORD length = static_cast<DWORD>(path.size());
  EXPECT_EQ(ImageOf(pid, length + 1), DecodeUtf8(path));
  EXPECT_EQ(ImageOf(pid, length), std::nullopt);
}

// The kernel gives paths of up to PATH_MAX - 1 bytes, and the provider
// offers room for every one of them, not Windows' 260 units.
TEST_F(LinuxPlatformTest, EveryPathTheKernelGivesFitsItsCapacity) {
  const DWORD capacity = platform_->ImagePathCapacity();
  EXPECT_EQ(capacity, DWORD{PATH_MAX});
  for (const std::size_t length :
       {std::size_t{300}, std::size_t{PATH_MAX - 1}}) {
    SCOPED_TRACE(length);
    // Folders of up to 200 bytes, then the program.
    std::string path = dir_, leaf = "/player";
    while (path.size() + leaf.size() < length) {
      const std::size_t room = length - path.size() - leaf.size();
      if (room == 1) {
        leaf += 'x';
      } else {
        path += "/" + std::string(std::min<std::size_t>(room - 1, 200), 'd');
      }
    }
    path += leaf;
    ASSERT_EQ(path.size(), length);
    fs::create_directories(fs::path(path).parent_path());
    const pid_t pid = StartSleeper(path);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ImageOf(pid, capacity), DecodeUtf8(path));
    EXPECT_EQ(ImageOf(pid, kMaxPath), std::nullopt);
  }
}

TEST_F(LinuxPlatformTest, RemovedOrReplacedImageKeepsItsPath) {
  struct Case {
    const char* name;
    bool remove;
  };
  const Case cases[] = {
      {"player", true},
      // Not removed: the marker is part of the file's own name.
      {"player (deleted)", false},
      {"other (deleted)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    const pid_t pid = StartSleeper(path);
    ASSERT_GT(pid, 0);
    if (c.remove) fs::remove(path);
    EXPECT_EQ(ImageOf(pid), DecodeUtf8(path));
  }
}

TEST_F(LinuxPlatformTest, EndedProcessIsNotOpenedNorQueried) {
  EXPECT_EQ(
      platform_->OpenProcess(kProcessQueryLimitedInformation, 0, /*pid=*/0),
      kNullHandle);
  const pid_t pid = StartSleeper(dir_ + "/player");
  ASSERT_GT(pid, 0);
  const Handle process = platform_->OpenProcess(kProcessQueryLimitedInformation,
                                                0, static_cast<DWORD>(pid));
  ASSERT_NE(process, kNullHandle);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  children_.clear();
  char16_t buffer[kMaxPath] = {};
  DWORD size = kMaxPath;
  EXPECT_FALSE(
      platform_->QueryFullProcessImageNameW(process, 0, buffer, &size));
  EXPECT_TRUE(platform_->CloseHandle(process));
  EXPECT_EQ(platform_->OpenProcess(kProcessQueryLimitedInformation, 0,
                                   static_cast<DWORD>(pid)),
            kNullHandle);
}

// The number of descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count - 1;  // the listing's own
}

TEST_F(LinuxPlatformTest, ProcessHandlesHoldNoDescriptor) {
  const int before = OpenDescriptors();
  const DWORD self = static_cast<DWORD>(::getpid());
  const Handle first =
      platform_->OpenProcess(kProcessQueryLimitedInformation, 0, self);
  const Handle second =
      platform_->OpenProcess(kProcessQueryLimitedInformation, 0, self);
  ASSERT_NE(first, kNullHandle);
  ASSERT_NE(second, kNullHandle);
  EXPECT_NE(first, kInvalidHandleValue);
  // Each open is a handle of its own, and none is a descriptor.
  EXPECT_NE(first, second);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(FdFromHandle(first), -1);

  EXPECT_TRUE(platform_->CloseHandle(first));
  // A closed handle is released once and queried no more; the other one
  // still works.
  EXPECT_FALSE(platform_->CloseHandle(first));
  char16_t buffer[kMaxPath] = {};
  DWORD size = kMaxPath;
  EXPECT_FALSE(platform_->QueryFullProcessImageNameW(first, 0, buffer, &size));
  size = kMaxPath;
  EXPECT_TRUE(platform_->QueryFullProcessImageNameW(second, 0, buffer, &size));
  EXPECT_TRUE(platform_->CloseHandle(second));
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(LinuxPlatformTest, ListedProcessThatEndsFailsAtTheQuery) {
  const pid_t pid = StartSleeper(dir_ + "/player");
  ASSERT_GT(pid, 0);
  const Handle snapshot =
      platform_->CreateToolhelp32Snapshot(kTh32csSnapProcess, 0);
  ASSERT_NE(snapshot, kInvalidHandleValue);
  ProcessEntry32W entry{};
  entry.dwSize = sizeof(entry);
  BOOL ok = platform_->Process32FirstW(snapshot, &entry);
  while (ok && entry.th32ProcessID != static_cast<DWORD>(pid)) {
    ok = platform_->Process32NextW(snapshot, &entry);
  }
  ASSERT_TRUE(ok) << "the sleeper was not listed";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  children_.clear();

  // The walk's own entry opens without a look at /proc; the process is gone
  // by the query, which fails, so the process is skipped as if the open had.
  const Handle process = platform_->OpenProcess(kProcessQueryLimitedInformation,
                                                0, static_cast<DWORD>(pid));
  ASSERT_NE(process, kNullHandle);
  char16_t buffer[kMaxPath] = {};
  DWORD size = kMaxPath;
  EXPECT_FALSE(
      platform_->QueryFullProcessImageNameW(process, 0, buffer, &size));
  EXPECT_TRUE(platform_->CloseHandle(process));
  EXPECT_TRUE(platform_->CloseHandle(snapshot));
  // Without the walk, the identifier is looked up and the open fails.
  EXPECT_EQ(platform_->OpenProcess(kProcessQueryLimitedInformation, 0,
                                   static_cast<DWORD>(pid)),
            kNullHandle);
}

TEST_F(LinuxPlatformTest, SuspendWithoutABusFails) {
  const std::string address = "unix:path=" + dir_ + "/no-bus";
  const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string previous = saved ? saved : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  EXPECT_EQ(platform_->SetSuspendState(0, 0, 0), 0);
  if (saved) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace velmora
