// What velmora-check's entry points tell the rest of it about the program
// and the system it runs on: its names, how Velmora's command line and a
// configuration path are put together, what runs Velmora, and the clock.
#ifndef VELMORA_TOOLS_CHECK_SHARED_CHECK_PROGRAM_H_
#define VELMORA_TOOLS_CHECK_SHARED_CHECK_PROGRAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"
#include "tools/check/shared/time_text.h"

namespace velmora::check {

struct CheckProgram {
  std::string name = "velmora-check";    // for messages and --help
  std::string version;                   // for --version ("1.0.0")
  WideString velmora_name = u"velmora";  // Velmora's executable beside us
  // Velmora's argument text for the companion's arguments from index
  // `first` on (those behind "--"; the argument count when there are none):
  // what Velmora's command line would hold behind its own name.
  std::function<WideString(std::size_t first)> velmora_arguments;
  // Makes a --config name usable by the provider's CreateFileW (on Linux,
  // which opens absolute paths only, against the current folder). Unset: the
  // name is used as given.
  std::function<WideString(const WideString& name)> config_path;
  // Whether Velmora, set up as usual, runs with every right: true for the
  // Linux service (root), false for the Windows task (the user's account).
  bool service_privileged = false;
  // Whether paths are written the Linux way (/usr/bin/vlc).
  bool posix_paths = false;
  // The units that run Velmora on a schedule; empty: none to ask about.
  std::string timer_unit;
  std::string service_unit;
  // The name of the scheduled task that runs Velmora; empty: none to ask
  // about.
  WideString task_name;
  // --history: the scheduled task whose runs count, where the records are
  // Windows' event logs ("\\Velmora"); empty: the journal, and the service
  // above.
  std::string history_task;
  // The time now, in microseconds since 1970 (UTC), and the zone times are
  // read and written in.
  std::function<std::uint64_t()> now_usec;
  TimeZone zone = LocalZone();
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_SHARED_CHECK_PROGRAM_H_
