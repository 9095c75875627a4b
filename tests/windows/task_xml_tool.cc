// Writes the task definition Velmora's installer registers, as the Task
// Scheduler takes it from a file (UTF-16LE with a byte order mark), for
// tests/windows/check_task_xml.py to hold against the schema's rules and
// against the XML files the release ships.
//
//   velmora_task_xml system|user FOLDER [-h] > task.xml
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/task_definition.h"
#include "platform/text_codec.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 ||
      (std::strcmp(argv[1], "system") != 0 &&
       std::strcmp(argv[1], "user") != 0) ||
      (argc == 4 && std::strcmp(argv[3], "-h") != 0)) {
    std::fprintf(stderr, "usage: velmora_task_xml system|user FOLDER [-h]\n");
    return 2;
  }
  using velmora::task::TaskAccount;
  const TaskAccount account = std::strcmp(argv[1], "system") == 0
                                  ? TaskAccount::kSystem
                                  : TaskAccount::kSignedInUser;
  const std::u16string xml = velmora::task::TaskXml(velmora::task::VelmoraTask(
      account,
      {velmora::task::VelmoraAction(velmora::DecodeUtf8(argv[2]), argc == 4)}));
  std::string bytes = "\xff\xfe";
  for (const char16_t unit : xml) {
    bytes.push_back(static_cast<char>(unit & 0xff));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0
                                                                            : 1;
}
