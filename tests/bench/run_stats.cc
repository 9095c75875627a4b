// Runs whole programs again and again and reports their wall time and peak
// resident memory, the two measured the same way for each so that their
// ratio is fair:
//
//   run_stats RUNS NAME -- COMMAND [ARGS...] [NAME -- COMMAND ...]
//
// The commands are run in turn, one round after another, so that they share
// whatever the machine is doing. Prints one line per command:
//   NAME median_ms mean_ms min_ms max_rss_kib median_cpu_ms
// where the CPU time is user plus system time of the process.
// Fails when a command does not exit with code 0.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::vector<char*> argv;  // null-terminated
  std::vector<double> ms;
  std::vector<double> cpu_ms;
  long max_rss_kib = 0;
};

bool RunOnce(Command& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execv(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  const auto end = std::chrono::steady_clock::now();
  command.ms.push_back(
      std::chrono::duration<double, std::milli>(end - start).count());
  command.max_rss_kib = std::max(command.max_rss_kib, usage.ru_maxrss);
  auto to_ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 +
           static_cast<double>(t.tv_usec) / 1e3;
  };
  command.cpu_ms.push_back(to_ms(usage.ru_utime) + to_ms(usage.ru_stime));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RUNS NAME -- COMMAND [ARGS...] ...\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int i = 2; i < argc;) {
    if (i + 2 >= argc || std::strcmp(argv[i + 1], "--") != 0) {
      std::fprintf(stderr, "expected NAME -- COMMAND at '%s'\n", argv[i]);
      return 2;
    }
    Command command;
    command.name = argv[i];
    i += 2;
    // A command ends where the next "NAME --" begins.
    while (i < argc && !(i + 1 < argc && std::strcmp(argv[i + 1], "--") == 0)) {
      command.argv.push_back(argv[i++]);
    }
    command.argv.push_back(nullptr);
    commands.push_back(std::move(command));
  }
  for (int round = 0; round < runs; ++round) {
    for (Command& command : commands) {
      if (!RunOnce(command)) {
        std::fprintf(stderr, "%s failed\n", command.name.c_str());
        return 1;
      }
    }
  }
  auto median_of = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  };
  for (Command& command : commands) {
    const std::vector<double>& ms = command.ms;
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
    std::printf("%s %.3f %.3f %.3f %ld %.3f\n", command.name.c_str(),
                median_of(ms), mean, *std::min_element(ms.begin(), ms.end()),
                command.max_rss_kib, median_of(command.cpu_ms));
  }
  return 0;
}
