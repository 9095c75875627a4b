#include "platform/linux/linux_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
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

#include "platform/text_codec.h"

namespace velmora {
namespace linux_formats {

DWORD WindowsErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    default:
      return kErrorUnknown;
  }
}
namespace {

std::size_t Length(const char16_t* text) {
  return std::char_traits<char16_t>::length(text);
}

}  // namespace

Handle HandleFromFd(int fd) { return static_cast<Handle>(fd) + 1; }

int FdFromHandle(Handle handle) {
  if (handle == kNullHandle || handle - 1 > static_cast<Handle>(INT_MAX)) {
    return -1;  // kInvalidHandleValue - 1 lies above INT_MAX as well
  }
  return static_cast<int>(handle - 1);
}

std::u16string BuildCommandLine(int argc, const char* const* argv) {
  std::u16string line = u"\"";
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    // A quote inside the name would end the quoted run early and let a blank
    // of the path start the arguments; no path needs one to be found again.
    for (char16_t unit : DecodeUtf8(argv[0])) {
      if (unit != u'"') line.push_back(unit);
    }
  }
  line.push_back(u'"');
  if (argc > 1 && argv != nullptr) {
    line.push_back(u' ');
    line += JoinArguments(argc - 1, argv + 1);
  }
  return line;
}

std::u16string JoinArguments(int count, const char* const* args) {
  std::u16string joined;
  for (int i = 0; args != nullptr && i < count; ++i) {
    if (i > 0) joined.push_back(u' ');
    if (args[i] != nullptr) joined += DecodeUtf8(args[i]);
  }
  return joined;
}

const char16_t* FindArguments(const char16_t* command_line) {
  if (command_line == nullptr) return nullptr;
  bool quoted = false;
  const char16_t* p = command_line;
  for (; *p != u'\0'; ++p) {
    if (*p == u'"') quoted = !quoted;
    if (*p == u' ' && !quoted) return p + 1;
  }
  return p;
}

bool RemoveFileSpec(char16_t* path) {
  if (path == nullptr) return false;
  const std::u16string_view text(path, Length(path));
  const std::size_t slash = text.rfind(u'/');
  if (slash == std::u16string_view::npos) {
    if (text.empty()) return false;
    path[0] = u'\0';
    return true;
  }
  // The root is a directory of its own and keeps its slash.
  const std::size_t cut = slash == 0 ? 1 : slash;
  if (cut == text.size()) return false;
  path[cut] = u'\0';
  return true;
}

bool AppendPath(char16_t* path, const char16_t* more) {
  if (path == nullptr || more == nullptr) return false;
  std::u16string result(path, Length(path));
  std::u16string_view tail(more, Length(more));
  while (!tail.empty() && tail.front() == u'/') tail.remove_prefix(1);
  if (!result.empty() && result.back() != u'/' && !tail.empty()) {
    result.push_back(u'/');
  }
  result.append(tail);
  if (result.size() + 1 > kMaxPath) return false;
  std::copy(result.begin(), result.end(), path);
  path[result.size()] = u'\0';
  return true;
}

DWORD CopyTruncated(std::u16string_view text, char16_t* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
  std::copy_n(text.begin(), length, out);
  out[length] = u'\0';
  return static_cast<DWORD>(length);
}

std::optional<DWORD> ParseProcEntryName(std::string_view name) {
  if (name.empty() || name.size() > 10 || name.front() == '0') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<DWORD>(value);
}

std::string_view ImagePathFromLink(std::string_view link,
                                   bool link_names_image) {
  if (link_names_image || !link.ends_with(kDeletedSuffix)) return link;
  link.remove_suffix(kDeletedSuffix.size());
  return link;
}

}  // namespace linux_formats

namespace {

using linux_formats::FdFromHandle;
using linux_formats::HandleFromFd;

// logind's flag for SuspendWithFlags/HibernateWithFlags: block inhibitor
// locks hold even against root.
constexpr std::uint64_t kRootCheckInhibitors = 1;
constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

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

// The target of the symbolic link `name` relative to `dir_fd`. Returns false
// when it cannot be read or is empty.
bool ReadLink(int dir_fd, const char* name, std::string* target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir_fd, name, buffer.data(), buffer.size());
    if (n < 0) return false;
    // A result that fills the buffer may have been cut: retry with more room.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      *target = std::move(buffer);
      return n > 0;
    }
    if (buffer.size() >= (std::size_t{1} << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// Owns a bus connection; flushes and closes it on every path.
struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using UniqueBus = std::unique_ptr<sd_bus, BusCloser>;

// An sd_bus_error that is freed on every path.
class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  bool Is(const char* name) const {
    return sd_bus_error_has_name(&error_, name) != 0;
  }
  void Clear() { sd_bus_error_free(&error_); }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform(int argc, const char* const* argv)
      : command_line_(linux_formats::BuildCommandLine(argc, argv)) {}

  DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                           DWORD size) override {
    // Only the executable itself has a module path here.
    if (module != kNullHandle) return 0;
    std::string link;
    if (!ReadLink(AT_FDCWD, "/proc/self/exe", &link)) return 0;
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
      last_error_ = linux_formats::WindowsErrorFromErrno(errno);
      return kInvalidHandleValue;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
      last_error_ = linux_formats::WindowsErrorFromErrno(errno);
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
      last_error_ = linux_formats::WindowsErrorFromErrno(errno);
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
    // open object can have; the list itself is read through a duplicate.
    UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid()) return kInvalidHandleValue;
    const int listing = ::fcntl(proc.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return kInvalidHandleValue;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
      ::close(listing);
      return kInvalidHandleValue;
    }
    Snapshot snapshot;
    bool failed = false;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        failed = errno != 0;
        break;
      }
      if (auto id = linux_formats::ParseProcEntryName(entry->d_name)) {
        snapshot.ids.push_back(*id);
      }
    }
    ::closedir(dir);
    if (failed) return kInvalidHandleValue;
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

  Handle OpenProcess(DWORD /*desired_access*/, BOOL inherit_handle,
                     DWORD process_id) override {
    // The directory of the process stays bound to that process: once it
    // ends, lookups through the descriptor fail even if its number is
    // reused, as they would through a process handle.
    if (process_id == 0) return kNullHandle;
    const std::string path = "/proc/" + std::to_string(process_id);
    const int fd = ::open(
        path.c_str(), O_PATH | O_DIRECTORY | (inherit_handle ? 0 : O_CLOEXEC));
    return fd < 0 ? kNullHandle : HandleFromFd(fd);
  }

  BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                  char16_t* exe_name, DWORD* size) override {
    const int fd = FdFromHandle(process);
    // Only the ordinary path form exists here; there is no native one.
    if (fd < 0 || flags != 0 || exe_name == nullptr || size == nullptr) {
      return 0;
    }
    // Kernel threads have no image, and another user's process refuses the
    // read without the right to trace it: both fail here.
    std::string link;
    if (!ReadLink(fd, "exe", &link)) return 0;
    const std::u16string path = DecodeUtf8(
        linux_formats::ImagePathFromLink(link, LinkNamesImage(fd, link)));
    if (path.empty() || path.size() + 1 > *size) return 0;
    std::copy(path.begin(), path.end(), exe_name);
    exe_name[path.size()] = u'\0';
    *size = static_cast<DWORD>(path.size());
    return 1;
  }

  BOOL SetSuspendState(BOOL hibernate, BOOL force,
                       BOOL /*wakeup_events_disabled*/) override {
    // logind has no switch for wake events: the system's own settings apply,
    // which is what leaving them enabled asks for.
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) return 0;
    UniqueBus bus(raw);
    // Without force, a block inhibitor taken by another program holds even
    // when Velmora runs as root. Interactive authorization stays off: the
    // run never waits for a password prompt.
    const std::uint64_t flags = force ? 0 : kRootCheckInhibitors;
    BusError error;
    int r = sd_bus_call_method(
        bus.get(), kLogindService, kLogindPath, kLogindManager,
        hibernate ? "HibernateWithFlags" : "SuspendWithFlags", error.get(),
        /*reply=*/nullptr, "t", flags);
    if (r < 0 && error.Is(SD_BUS_ERROR_UNKNOWN_METHOD)) {
      // logind before version 246 knows only the older methods.
      error.Clear();
      r = sd_bus_call_method(bus.get(), kLogindService, kLogindPath,
                             kLogindManager,
                             hibernate ? "Hibernate" : "Suspend", error.get(),
                             /*reply=*/nullptr, "b",
                             /*interactive=*/0);
    }
    return r >= 0 ? 1 : 0;
  }

  // Only CreateFileW sets it: the companion asks right after an open fails.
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

  // Whether the link text of a process's image, " (deleted)" included, is
  // the name of the very file that process runs.
  static bool LinkNamesImage(int process_fd, const std::string& link) {
    if (!link.ends_with(linux_formats::kDeletedSuffix)) return false;
    struct stat image, named;
    return ::fstatat(process_fd, "exe", &image, 0) == 0 &&
           ::stat(link.c_str(), &named) == 0 && image.st_dev == named.st_dev &&
           image.st_ino == named.st_ino;
  }

  const std::u16string command_line_;
  std::map<Handle, Snapshot> snapshots_;
  DWORD last_error_ = kErrorUnknown;  // of the last CreateFileW that failed
};

}  // namespace

std::unique_ptr<Platform> NewLinuxPlatform(int argc, char** argv) {
  return std::make_unique<LinuxPlatform>(argc, argv);
}

}  // namespace velmora
