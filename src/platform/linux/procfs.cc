#include "platform/linux/procfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/linux_formats.h"

namespace velmora::procfs {
namespace {

// "/proc/ID" and, with `exe`, "/proc/ID/exe", built without allocating and
// without snprintf, whose format parsing was a sixth of the walk's own work.
struct ProcPath {
  ProcPath(DWORD id, bool exe) {
    constexpr std::string_view kProc = "/proc/", kExe = "/exe";
    char* end = std::copy(kProc.begin(), kProc.end(), text);
    end = std::to_chars(end, text + sizeof text, id).ptr;
    if (exe) end = std::copy(kExe.begin(), kExe.end(), end);
    *end = '\0';
  }
  char text[sizeof "/proc/4294967295/exe"];
};

// Whether the link text of a process's image, " (deleted)" included, is the
// name of the very file that process runs.
bool LinkNamesImage(const char* exe_link, const std::string& link) {
  if (!link.ends_with(linux_formats::kDeletedSuffix)) return false;
  struct stat image, named;
  return ::stat(exe_link, &image) == 0 && ::stat(link.c_str(), &named) == 0 &&
         image.st_dev == named.st_dev && image.st_ino == named.st_ino;
}

}  // namespace

bool ReadLink(int dir_fd, const char* name, std::string* target) {
  // Nearly every link fits the first buffer, which needs no allocation.
  char first[PATH_MAX];
  ssize_t n = ::readlinkat(dir_fd, name, first, sizeof first);
  if (n < 0) return false;
  if (static_cast<std::size_t>(n) < sizeof first) {
    target->assign(first, static_cast<std::size_t>(n));
    return n > 0;
  }
  std::string buffer(2 * sizeof first, '\0');
  for (;;) {
    n = ::readlinkat(dir_fd, name, buffer.data(), buffer.size());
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

bool ListProcessIds(int proc_fd, std::vector<DWORD>* ids) {
  // The listing reads through a duplicate, so that `proc_fd` stays open and
  // unmoved for its owner.
  const int listing = ::fcntl(proc_fd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return false;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return false;
  }
  bool failed = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      failed = errno != 0;
      break;
    }
    if (auto id = linux_formats::ParseProcEntryName(entry->d_name)) {
      ids->push_back(*id);
    }
  }
  ::closedir(dir);
  return !failed;
}

bool ProcessExists(DWORD id) {
  return ::access(ProcPath(id, /*exe=*/false).text, F_OK) == 0;
}

bool ReadImagePath(DWORD id, std::string* path) {
  const ProcPath exe(id, /*exe=*/true);
  if (!ReadLink(AT_FDCWD, exe.text, path)) return false;
  // The image path is the link text or a prefix of it.
  path->resize(
      linux_formats::ImagePathFromLink(*path, LinkNamesImage(exe.text, *path))
          .size());
  return true;
}

}  // namespace velmora::procfs
