#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/linux/capabilities.h"
#include "platform/linux/linux_errors.h"
#include "platform/linux/linux_formats.h"
#include "platform/linux/linux_handles.h"
#include "platform/linux/logind_client.h"
#include "platform/linux/procfs.h"
#include "platform/text_codec.h"

namespace velmora {

namespace {

using linux_errors::WindowsErrorFromErrno;
using linux_handles::FdFromHandle;
using linux_handles::HandleFromFd;

// A descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class LinuxPlatformImpl final : public LinuxPlatform {
 public:
  LinuxPlatformImpl(int argc, const char* const* argv)
      : command_line_(linux_formats::BuildCommandLine(argc, argv)) {}

  DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                           DWORD size) override {
    // Only the executable itself has a module path here.
    if (module != kNullHandle) return 0;
    std::string link;
    if (!procfs::ReadLink(AT_FDCWD, "/proc/self/exe", &link)) return 0;
    return linux_formats::CopyTruncated(DecodeUtf8(link), filename, size);
  }

  BOOL PathRemoveFileSpecW(char16_t* path) override {
    return linux_formats::RemoveFileSpec(path) ? 1 : 0;
  }

  BOOL PathAppendW(char16_t* path, const char16_t* more) override {
    return linux_formats::AppendPath(path, more) ? 1 : 0;
  }

  Handle CreateFileW(const char16_t* file_name, DWORD desired_access,
                     DWORD /*share_mode*/, void* /*security_attributes*/,
                     DWORD creation_disposition, DWORD /*flags_and_attributes*/,
                     Handle /*template_file*/) override {
    // Only what Velmora asks for can be given faithfully: reading an existing
    // file. Linux has no mode that keeps other processes from opening the
    // file, so "no sharing" is a plain read-only open.
    if (file_name == nullptr || desired_access != kGenericRead ||
        creation_disposition != kOpenExisting) {
      last_error_ = kErrorUnknown;
      return kInvalidHandleValue;
    }
    // Every path Velmora builds starts at the executable's absolute path; a
    // relative one means that path was not found, and must not be resolved
    // against whatever the current directory happens to be.
    const std::string path = EncodeUtf8(file_name);
    if (path.empty() || path.front() != '/') {
      last_error_ = kErrorPathNotFound;
      return kInvalidHandleValue;
    }
    // O_NONBLOCK so that a FIFO under the name cannot stall the run in open;
    // only regular files are accepted below anyway.
    UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
      last_error_ = WindowsErrorFromErrno(errno);
      return kInvalidHandleValue;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
      last_error_ = WindowsErrorFromErrno(errno);
      return kInvalidHandleValue;
    }
    if (!S_ISREG(st.st_mode)) {
      // Windows refuses a folder as access denied, and so do we; a FIFO or
      // a device is no configuration either.
      last_error_ = kErrorAccessDenied;
      return kInvalidHandleValue;
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
      last_error_ = WindowsErrorFromErrno(errno);
      return kInvalidHandleValue;
    }
    return HandleFromFd(fd.release());
  }

  DWORD GetFileSize(Handle file) override {
    const int fd = FdFromHandle(file);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFu) {
      return kInvalidFileSize;
    }
    return static_cast<DWORD>(st.st_size);
  }

  BOOL ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                DWORD* bytes_read, void* overlapped) override {
    if (bytes_read != nullptr) *bytes_read = 0;
    const int fd = FdFromHandle(file);
    if (fd < 0 || overlapped != nullptr ||
        (buffer == nullptr && bytes_to_read != 0)) {
      return 0;
    }
    // A synchronous read of a file on Windows returns the whole request
    // unless the file ends first; read(2) may stop short or be interrupted,
    // so keep going until one of those two things happens.
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD total = 0;
    while (total < bytes_to_read) {
      const ssize_t n = ::read(fd, out + total, bytes_to_read - total);
      if (n < 0) {
        if (errno == EINTR) continue;
        return 0;
      }
      if (n == 0) break;
      total += static_cast<DWORD>(n);
    }
    if (bytes_read != nullptr) *bytes_read = total;
    return 1;
  }

  BOOL CloseHandle(Handle object) override {
    if (linux_handles::IsProcessHandle(object)) {
      return processes_.Close(object) ? 1 : 0;
    }
    const int fd = FdFromHandle(object);
    if (fd < 0) return 0;
    snapshots_.erase(object);
    return ::close(fd) == 0 ? 1 : 0;
  }

  int MultiByteToWideChar(UINT code_page, DWORD flags, const char* multi_byte,
                          int multi_byte_len, char16_t* wide,
                          int wide_len) override {
    // The system code page of a Linux machine is taken to be UTF-8, the
    // encoding its file names and locales use.
    if (flags != 0 || (code_page != kCpUtf8 && code_page != kCpAcp)) return 0;
    return ConvertMultiByte(DecodeUtf8, multi_byte, multi_byte_len, wide,
                            wide_len);
  }

  const char16_t* GetCommandLineW() override { return command_line_.c_str(); }

  const char16_t* PathGetArgsW(const char16_t* command_line) override {
    return linux_formats::FindArguments(command_line);
  }

  Handle CreateToolhelp32Snapshot(DWORD flags, DWORD /*process_id*/) override {
    if ((flags & kTh32csSnapProcess) == 0) return kInvalidHandleValue;
    // The descriptor of /proc gives the snapshot a handle value that no other
    // open object can have.
    UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid()) return kInvalidHandleValue;
    Snapshot snapshot;
    if (!procfs::ListProcessIds(proc.get(), &snapshot.ids)) {
      return kInvalidHandleValue;
    }
    const Handle handle = HandleFromFd(proc.release());
    snapshots_[handle] = std::move(snapshot);
    return handle;
  }

  BOOL Process32FirstW(Handle snapshot, ProcessEntry32W* entry) override {
    return NextEntry(snapshot, entry, /*first=*/true);
  }

  BOOL Process32NextW(Handle snapshot, ProcessEntry32W* entry) override {
    return NextEntry(snapshot, entry, /*first=*/false);
  }

  Handle OpenProcess(DWORD /*desired_access*/, BOOL /*inherit_handle*/,
                     DWORD process_id) override {
    // A process handle is only the identifier: the query reads the image by
    // path, one readlink, like any program that lists /proc. The entry a
    // snapshot has just handed out was listed a moment ago, which is all the
    // check the walk needs (a process that ends before the query fails
    // there instead, and is skipped all the same); any other identifier is
    // looked up, so that opening a process that does not exist still fails.
    if (process_id == 0) return kNullHandle;
    if (!JustListed(process_id) && !procfs::ProcessExists(process_id)) {
      return kNullHandle;
    }
    return processes_.Open(process_id);
  }

  // The kernel gives the link text of /proc/PID/exe in a PATH_MAX-byte
  // buffer, and UTF-8 never takes fewer bytes than UTF-16 takes units: every
  // program path fits, however deep its folder.
  DWORD ImagePathCapacity() override { return PATH_MAX; }

  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override {
    const std::optional<DWORD> process_id = processes_.Find(process);
    // Only the ordinary path form exists here; there is no native one.
    if (!process_id || flags != 0 || exe_name == nullptr || size == nullptr) {
      return 0;
    }
    // Kernel threads have no image, another user's process refuses the read
    // without the right to trace it, and an ended process has no link: all
    // fail here.
    // One buffer for every query of the run, which keeps its room.
    if (!procfs::ReadImagePath(*process_id, &image_)) return 0;
    const std::u16string path = DecodeUtf8(image_);
    if (path.empty() || path.size() + 1 > *size) return 0;
    std::copy(path.begin(), path.end(), exe_name);
    exe_name[path.size()] = u'\0';
    *size = static_cast<DWORD>(path.size());
    return 1;
  }

  // CAP_SYS_PTRACE, which reads the executable links of other users'
  // processes, out of every set this process has.
  BOOL ReleaseProcessAccess() override {
    return capabilities::DropProcessTracing() ? 1 : 0;
  }

  BOOL SetSuspendState(BOOL hibernate, BOOL force,
                       BOOL /*wakeup_events_disabled*/) override {
    // logind has no switch for wake events: the system's own settings apply,
    // which is what leaving them enabled asks for. Without force, a block
    // inhibitor taken by another program holds even when Velmora runs as
    // root.
    last_request_ = logind::RequestSuspend(hibernate != 0,
                                           /*respect_inhibitors=*/force == 0);
    return last_request_->accepted ? 1 : 0;
  }

  std::optional<logind::RequestOutcome> last_request() const override {
    return last_request_;
  }

  // --- Why an open failed ---

  // Only CreateFileW sets it: the configuration's reader asks right after
  // an open fails, to tell a missing file from one it cannot read.
  DWORD GetLastError() override { return last_error_; }

  DWORD GetFileAttributesW(const char16_t* file_name) override {
    if (file_name == nullptr) return kInvalidFileAttributes;
    const std::string path = EncodeUtf8(file_name);
    struct stat st;
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0) {
      return kInvalidFileAttributes;
    }
    return S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeNormal;
  }

 private:
  struct Snapshot {
    std::vector<DWORD> ids;
    std::size_t next = 0;
  };

  // Whether `id` is the entry a live snapshot handed out last.
  bool JustListed(DWORD id) const {
    for (const auto& [handle, snapshot] : snapshots_) {
      if (snapshot.next > 0 && snapshot.ids[snapshot.next - 1] == id) {
        return true;
      }
    }
    return false;
  }

  BOOL NextEntry(Handle snapshot, ProcessEntry32W* entry, bool first) {
    auto it = snapshots_.find(snapshot);
    if (it == snapshots_.end() || entry == nullptr ||
        entry->dwSize != sizeof(ProcessEntry32W)) {
      return 0;
    }
    Snapshot& list = it->second;
    if (first) list.next = 0;
    if (list.next >= list.ids.size()) return 0;
    // Only the identifier has a meaning here; the other fields are cleared
    // rather than filled with guesses.
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(*entry));
    entry->dwSize = size;
    entry->th32ProcessID = list.ids[list.next++];
    return 1;
  }

  const std::u16string command_line_;
  std::map<Handle, Snapshot> snapshots_;
  linux_handles::ProcessHandleTable processes_;
  std::string image_;  // the last image path QueryFullProcessImageNameW read
  DWORD last_error_ = kErrorUnknown;  // of the last CreateFileW that failed
  std::optional<logind::RequestOutcome> last_request_;
};

}  // namespace

std::unique_ptr<LinuxPlatform> NewLinuxPlatform(int argc, char** argv) {
  return std::make_unique<LinuxPlatformImpl>(argc, argv);
}

}  // namespace velmora
