// One structured entry in systemd's journal, written so that a run which
// never needed libsystemd does not load it only to log.
#ifndef VELMORA_PLATFORM_LINUX_JOURNAL_WRITER_H_
#define VELMORA_PLATFORM_LINUX_JOURNAL_WRITER_H_

#include <string>
#include <vector>

namespace velmora::journal {

// Where journald takes entries in its native protocol.
inline constexpr char kNativeSocket[] = "/run/systemd/journal/socket";

// Writes one entry of "NAME=value" fields. When this process has already
// loaded libsystemd (it spoke to logind), through its sd_journal_sendv;
// otherwise with SendNative to journald's socket. Returns true when the
// entry was handed over; false when there is no journal to take it (no
// socket, a sandbox without it, an entry too large), in which case the
// caller writes its line some other way.
bool WriteEntry(const std::vector<std::string>& fields);

// Sends `fields` as one datagram of the native protocol to the socket at
// `socket`. True when the whole datagram was sent, false otherwise.
bool SendNative(const std::vector<std::string>& fields, const char* socket);

// The native protocol's datagram for `fields`: "NAME=value\n" each, or,
// for a value holding a newline, "NAME\n", its length as 64-bit
// little-endian, the value and "\n". A field without "=" is left out.
std::string NativeDatagram(const std::vector<std::string>& fields);

// Whether standard output goes to the journal (systemd's JOURNAL_STREAM,
// device and inode of the stream it handed over, names this stdout): a
// program run by a unit then writes entries instead of printing lines.
bool StdoutIsJournal();

}  // namespace velmora::journal

#endif  // VELMORA_PLATFORM_LINUX_JOURNAL_WRITER_H_
