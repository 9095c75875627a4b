#include "platform/linux/procfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/linux_formats.h"

namespace velmora::procfs {
namespace {

// Whether the link text of a process's image, " (deleted)" included, is the
// name of the very file that process runs.
bool LinkNamesImage(int process_fd, const std::string& link) {
  if (!link.ends_with(linux_formats::kDeletedSuffix)) return false;
  struct stat image, named;
  return ::fstatat(process_fd, "exe", &image, 0) == 0 &&
         ::stat(link.c_str(), &named) == 0 && image.st_dev == named.st_dev &&
         image.st_ino == named.st_ino;
}

}  // namespace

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

bool ReadImagePath(int process_fd, std::string* path) {
  std::string link;
  if (!ReadLink(process_fd, "exe", &link)) return false;
  *path = std::string(
      linux_formats::ImagePathFromLink(link, LinkNamesImage(process_fd, link)));
  return true;
}

}  // namespace velmora::procfs
