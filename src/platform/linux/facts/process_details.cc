#include "platform/linux/facts/process_details.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/facts/fact_formats.h"
#include "platform/text_codec.h"

namespace velmora::procfs {
namespace {

// The text of the small file `name` in the folder `dir_fd` (at most 64 KiB);
// false when it cannot be read.
bool ReadSmallFile(int dir_fd, const char* name, std::string* text) {
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0 || text->size() > 65536) break;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string UserName(std::uint32_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry, *found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && *found->pw_name) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

}  // namespace

ProcessDetails DescribeProcess(int process_fd) {
  ProcessDetails details;
  std::string text;
  if (ReadSmallFile(process_fd, "comm", &text)) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    details.name = DecodeUtf8(text);
  }
  if (ReadSmallFile(process_fd, "status", &text)) {
    if (auto uid = fact_formats::StatusRealUid(text)) {
      details.owner = DecodeUtf8(UserName(*uid));
    }
  }
  if (ReadSmallFile(process_fd, "stat", &text) &&
      fact_formats::StatIsKernelThread(text)) {
    details.access = ImageAccess::kNoImage;
    return details;
  }
  char target[8];
  details.access = ::readlinkat(process_fd, "exe", target, sizeof target) >= 0
                       ? ImageAccess::kReadable
                       : ImageAccessFromErrno(errno);
  return details;
}

ImageAccess ImageAccessFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return ImageAccess::kHidden;
    case ENOENT:
    case ESRCH:
      return ImageAccess::kEnded;
    default:
      return ImageAccess::kUnknown;
  }
}

}  // namespace velmora::procfs
