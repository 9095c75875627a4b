#include "tools/check/report_text_parts.h"
#include "tools/check/report_words.h"

namespace velmora::check::text {
namespace {

// The locks against sleep, as `service` (Windows or logind) lists them.
void LocksText(const PowerStatus& status, bool windows,
               const std::string& service, std::string& out) {
  if (!status.locks_listed) {
    out += windows ? "  Programs that keep Windows awake are listed by "
                     "\"powercfg /requests\", which needs an elevated "
                     "prompt.\n"
                   : "  The locks held against sleep could not be listed.\n";
  }
  std::size_t shown = 0;
  for (const InhibitorLock& lock : status.locks) {
    if (lock.what.find("sleep") == std::string::npos) continue;
    ++shown;
    const std::string who = "\"" + lock.who + "\" (process " +
                            Number(lock.pid) + ", user id " + Number(lock.uid) +
                            ")";
    if (lock.mode == "block") {
      out += "  " + service + " would refuse: " + who +
             " holds a sleep lock: \"" + lock.why + "\".\n";
    } else {
      out += "  " + who + " delays sleep for a moment: \"" + lock.why + "\".\n";
    }
  }
  if (status.locks_listed && shown == 0) {
    out += "  No program holds a lock against sleep.\n";
  }
}

}  // namespace

void SystemSection(const CheckReport& report, bool verbose, std::string& out) {
  if (!report.system.known) return;
  const PowerStatus& status = report.system.status;
  const bool windows = Windows(report);
  const std::string service = windows ? "Windows" : "logind";
  out += "\nWhat the system would do with a request:\n";
  if (!status.reached) {
    out += "  " + service + " could not be asked: " + status.problem + ".\n";
    return;
  }
  const bool hibernate = report.decision.hibernate;
  const PowerAnswer answer =
      hibernate ? status.can_hibernate : status.can_sleep;
  out += "  " + std::string(hibernate ? "Hibernation" : "Sleep") + ": " +
         TextOf(answer) + ".\n";
  const PowerAnswer other = hibernate ? status.can_sleep : status.can_hibernate;
  if (verbose || other == PowerAnswer::kNotAvailable) {
    out += "  " + std::string(hibernate ? "Sleep" : "Hibernation") + ": " +
           TextOf(other) + ".\n";
  }
  LocksText(status, windows, service, out);
}

}  // namespace velmora::check::text
