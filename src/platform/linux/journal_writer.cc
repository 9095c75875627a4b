#include "platform/linux/journal_writer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/sd_bus_library.h"

namespace velmora::journal {
namespace {

bool SendThroughLibrary(const std::vector<std::string>& fields) {
  const sdbus::SdJournal* sd = sdbus::LoadSdJournal();
  if (sd == nullptr) return false;
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const std::string& field : fields) {
    parts.push_back({const_cast<char*>(field.data()), field.size()});
  }
  return sd->sendv(parts.data(), static_cast<int>(parts.size())) >= 0;
}

bool SendDatagram(const std::string& datagram, const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof(address.sun_path)) return false;
  std::strcpy(address.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent =
      ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace

std::string NativeDatagram(const std::vector<std::string>& fields) {
  std::string out;
  for (const std::string& field : fields) {
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view value = std::string_view(field).substr(equals + 1);
    if (value.find('\n') == std::string_view::npos) {
      out += field;
    } else {
      out.append(field, 0, equals);
      out += '\n';
      std::uint64_t size = value.size();
      for (int i = 0; i < 8; ++i, size >>= 8) {
        out += static_cast<char>(size & 0xFF);
      }
      out += value;
    }
    out += '\n';
  }
  return out;
}

bool SendNative(const std::vector<std::string>& fields, const char* socket) {
  return SendDatagram(NativeDatagram(fields), socket);
}

bool WriteEntry(const std::vector<std::string>& fields) {
  if (sdbus::LibsystemdLoaded()) return SendThroughLibrary(fields);
  return SendNative(fields, kNativeSocket);
}

bool StdoutIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return false;
  return out.st_dev == device && out.st_ino == inode;
}

}  // namespace velmora::journal
