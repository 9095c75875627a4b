#include "platform/linux/facts/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/text_codec.h"

namespace velmora::program_file {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The first executable file called `name` in the folders of `search_path`;
// empty when none. An empty entry is the current folder, which a program
// started by a service never means: it is skipped.
std::string Search(const std::string& name, const std::string& search_path) {
  std::string_view rest = search_path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{}
                                           : rest.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = std::string(folder) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

// The head of the file at `path`, up to the kernel's reading of it.
std::string Head(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::string head(kScriptHeadBytes, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

}  // namespace

ProgramFile Inspect(const std::string& name, const std::string& search_path) {
  ProgramFile file;
  const std::string path =
      name.find('/') == std::string::npos ? Search(name, search_path) : name;
  if (path.empty() || path.front() != '/') return file;
  const std::unique_ptr<char, decltype(&std::free)> real(
      ::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return file;
  struct stat st;
  if (::stat(real.get(), &st) != 0 || !S_ISREG(st.st_mode)) return file;
  file.found = true;
  file.real_path = DecodeUtf8(real.get());
  const std::string head = Head(real.get());
  if (head.starts_with("#!")) {
    file.script = true;
    file.first_line = head.substr(2, head.find('\n') - 2);
  }
  return file;
}

}  // namespace velmora::program_file
