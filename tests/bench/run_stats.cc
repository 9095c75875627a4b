// Runs whole programs again and again and reports their CPU time, wall time
// and peak resident memory, each measured the same way for every command so
// that their ratios are fair:
//
//   run_stats RUNS NAME -- COMMAND [ARGS...] [NAME -- COMMAND ...]
//
// The commands are run in turn, one round after another, so that they share
// whatever the machine is doing. Prints one line per command:
//   NAME cpu=MIN,MEDIAN,MAX wall=MIN,MEDIAN,MAX rss=MIN,MEDIAN,MAX
//        ratio=MIN,MEDIAN,MAX
// in milliseconds and KiB. CPU time is user plus system time of the process
// (wait4); the ratio is its CPU time over the first command's in the same
// round, so that a slow spell of the machine weighs on both sides. Fails
// when a command does not exit with code 0.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::vector<char*> argv;  // null-terminated
  std::vector<double> cpu_ms;
  std::vector<double> wall_ms;
  std::vector<double> rss_kib;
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
  command.wall_ms.push_back(
      std::chrono::duration<double, std::milli>(end - start).count());
  auto to_ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 +
           static_cast<double>(t.tv_usec) / 1e3;
  };
  command.cpu_ms.push_back(to_ms(usage.ru_utime) + to_ms(usage.ru_stime));
  command.rss_kib.push_back(static_cast<double>(usage.ru_maxrss));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "MIN,MEDIAN,MAX" of `values`.
std::string Spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median =
      n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  char text[96];
  std::snprintf(text, sizeof text, "%.3f,%.3f,%.3f", values.front(), median,
                values.back());
  return text;
}

bool ParseCommands(int argc, char** argv, std::vector<Command>* commands) {
  for (int i = 2; i < argc;) {
    if (i + 2 >= argc || std::strcmp(argv[i + 1], "--") != 0) {
      std::fprintf(stderr, "expected NAME -- COMMAND at '%s'\n", argv[i]);
      return false;
    }
    Command command;
    command.name = argv[i];
    i += 2;
    // A command ends where the next "NAME --" begins.
    while (i < argc && !(i + 1 < argc && std::strcmp(argv[i + 1], "--") == 0)) {
      command.argv.push_back(argv[i++]);
    }
    command.argv.push_back(nullptr);
    commands->push_back(std::move(command));
  }
  return true;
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
  if (runs < 1 || !ParseCommands(argc, argv, &commands)) return 2;
  for (int round = 0; round < runs; ++round) {
    for (Command& command : commands) {
      if (!RunOnce(command)) {
        std::fprintf(stderr, "%s failed\n", command.name.c_str());
        return 1;
      }
    }
  }
  const std::vector<double>& first = commands.front().cpu_ms;
  for (const Command& command : commands) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < first.size(); ++i) {
      ratios.push_back(first[i] > 0 ? command.cpu_ms[i] / first[i] : 0);
    }
    std::printf("%s cpu=%s wall=%s rss=%s ratio=%s\n", command.name.c_str(),
                Spread(command.cpu_ms).c_str(), Spread(command.wall_ms).c_str(),
                Spread(command.rss_kib).c_str(), Spread(ratios).c_str());
  }
  return 0;
}
