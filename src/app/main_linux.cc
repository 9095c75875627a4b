// The Linux entry point: one pass, nothing on standard output or error, exit
// code 0, and one entry in the journal saying what the run did: the line
// syslog used to carry, and the same facts as fields (velmora(8)).
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "app/run.h"
#include "app/run_log.h"
#include "platform/linux/journal_writer.h"
#include "platform/linux/linux_platform.h"

namespace {

constexpr char kUsage[] =
    "Usage: velmora [-h | -hibernate]\n"
    "Puts the computer to sleep (with -h or -hibernate: into hibernation)\n"
    "unless a program listed in the Velmora.ini beside this executable is\n"
    "running. It prints nothing and exits 0. velmora-check explains a run.\n";

// logind's words, when it did not simply accept.
std::string Answer(const std::optional<velmora::logind::RequestOutcome>& o) {
  if (!o || o->accepted) return {};
  if (o->method.empty()) return "no system bus";
  std::string answer = "logind " + o->method + ": " + o->error;
  if (!o->message.empty()) answer += ": " + o->message;
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  // What every Linux user types first must not suspend the machine. Only as
  // the one argument: anything else keeps the rule every system shares.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("velmora " VELMORA_VERSION);
    return 0;
  }

  const std::unique_ptr<velmora::LinuxPlatform> platform =
      velmora::NewLinuxPlatform(argc, argv);
  velmora::RunLog log;
  const int code =
      velmora::Run(*platform, velmora::VetoSearch::kFilterByFilter, &log);

  velmora::RunLogRecord& record = log.record();
  record.answer = Answer(platform->last_request());
  record.failed = record.requested && !record.accepted &&
                  platform->last_request() &&
                  platform->last_request()->method.empty();

  // A machine without journald still gets the line, through syslog.
  if (!velmora::journal::WriteEntry(velmora::RunLogFields(record))) {
    openlog("velmora", LOG_PID, LOG_DAEMON);
    syslog(LOG_INFO, "%s", velmora::FormatRunLogLine(record).c_str());
    closelog();
  }
  return code;
}
