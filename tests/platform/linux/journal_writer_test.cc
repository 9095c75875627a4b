#include "platform/linux/journal_writer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace velmora::journal {
namespace {

using namespace std::string_literals;

TEST(NativeDatagramTest, WritesEachFieldAsJournaldReadsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    std::string datagram;
  };
  const Case cases[] = {
      {"plain fields",
       {"MESSAGE=no request", "PRIORITY=6"},
       "MESSAGE=no request\nPRIORITY=6\n"},
      {"a value with a newline goes with its length",
       {"VELMORA_PROGRAM=/tmp/a\nb", "PRIORITY=6"},
       "VELMORA_PROGRAM\n\x08\0\0\0\0\0\0\0/tmp/a\nb\nPRIORITY=6\n"s},
      {"an empty value", {"VELMORA_ANSWER="}, "VELMORA_ANSWER=\n"},
      {"a field without a name is left out",
       {"no equals sign", "A=1"},
       "A=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NativeDatagram(c.fields), c.datagram);
  }
}

TEST(SendNativeTest, SendsOneDatagramOrSaysItCouldNot) {
  char folder[] = "/tmp/velmora-journal-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/socket";
  const int sink = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(sink, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(
      ::bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  EXPECT_TRUE(SendNative({"MESSAGE=hello", "VELMORA_OUTCOME=kept-awake"},
                         path.c_str()));
  char buffer[256];
  const ssize_t got = ::recv(sink, buffer, sizeof(buffer), MSG_DONTWAIT);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0),
            "MESSAGE=hello\nVELMORA_OUTCOME=kept-awake\n");

  ::close(sink);
  ::unlink(path.c_str());
  // No journald there: the caller is told, and writes its line otherwise.
  EXPECT_FALSE(SendNative({"MESSAGE=hello"}, path.c_str()));
  ::rmdir(folder);
}

TEST(StdoutIsJournalTest, OnlyTheStreamSystemdNamed) {
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(StdoutIsJournal());
  ::setenv("JOURNAL_STREAM", "1:2", 1);
  EXPECT_FALSE(StdoutIsJournal()) << "another stream than this stdout";
  ::setenv("JOURNAL_STREAM", "garbage", 1);
  EXPECT_FALSE(StdoutIsJournal());
  struct stat out {};
  ASSERT_EQ(::fstat(STDOUT_FILENO, &out), 0);
  ::setenv(
      "JOURNAL_STREAM",
      (std::to_string(out.st_dev) + ":" + std::to_string(out.st_ino)).c_str(),
      1);
  EXPECT_TRUE(StdoutIsJournal());
  ::unsetenv("JOURNAL_STREAM");
}

}  // namespace
}  // namespace velmora::journal
