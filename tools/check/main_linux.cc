// velmora-check on Linux: arguments are UTF-8, and so is the report.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/facts/linux_facts.h"
#include "platform/linux/linux_platform.h"
#include "platform/text_codec.h"
#include "tools/check/check_main.h"

namespace {

void WriteAll(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The provider opens absolute paths only; a name typed by the user is meant
// relative to the folder the user is in.
velmora::WideString AbsoluteConfigPath(const velmora::WideString& name) {
  if (!name.empty() && name.front() == u'/') return name;
  std::vector<char> folder(4096);
  if (::getcwd(folder.data(), folder.size()) == nullptr) return name;
  std::string path = folder.data();
  if (path.empty() || path.back() != '/') path += '/';
  return velmora::DecodeUtf8(path) + name;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<velmora::WideString> args;
  for (int i = 1; i < argc; ++i) args.push_back(velmora::DecodeUtf8(argv[i]));

  velmora::check::CheckProgram program;
  program.name = "velmora-check";
  program.version = VELMORA_VERSION;
  program.velmora_name = u"velmora";
  // Velmora reads its arguments as its provider joins them.
  program.velmora_arguments = [&](std::size_t first) {
    const int skipped = 1 + static_cast<int>(first);
    return velmora::linux_formats::JoinArguments(
        argc > skipped ? argc - skipped : 0, argv + std::min(skipped, argc));
  };
  program.config_path = AbsoluteConfigPath;
  // velmora.service sees every process: CAP_SYS_PTRACE lets its user read
  // the executable of each.
  program.service_privileged = true;
  program.posix_paths = true;
  // The package's timer runs the service, whose gate waits for idleness.
  program.timer_unit = "velmora.timer";
  program.service_unit = "velmora.service";
  program.now_usec = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  };

  const std::unique_ptr<velmora::LinuxPlatform> platform =
      velmora::NewLinuxPlatform(argc, argv);
  const std::unique_ptr<velmora::SystemFacts> facts =
      velmora::NewLinuxSystemFacts();
  std::string out, err;
  const int code =
      velmora::check::CheckMain(*platform, *facts, program, args, out, err);
  WriteAll(stdout, out);
  WriteAll(stderr, err);
  return code;
}
