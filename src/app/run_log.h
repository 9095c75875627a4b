// The one line an entry point may write to the system log about a run: why
// the machine was (or was not) put to sleep.
#ifndef VELMORA_APP_RUN_LOG_H_
#define VELMORA_APP_RUN_LOG_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "config/config_observer.h"
#include "platform/journal_schema.h"
#include "platform/types.h"
#include "scan/veto.h"

namespace velmora {

struct RunLogRecord {
  WideString config_path;
  bool decided = false;  // a decision was reported
  std::size_t filters = 0;
  std::size_t paths = 0;
  std::optional<Veto> veto;
  // The configuration line that holds the vetoing filter, when found.
  std::optional<ConfigLine> veto_line;
  bool requested = false;
  bool hibernate = false;
  bool accepted = false;
  // The request never reached the one who decides (no system bus, no
  // logind), as against a refusal.
  bool failed = false;
  std::string answer;  // the system's own words about the request, if any
  // The file exists but could not be read: the run stopped before deciding.
  std::optional<ConfigFileStatus> unreadable_config;
  // The right to read other users' processes could not be given up.
  bool access_kept = false;
};

// The log line, UTF-8, one line: control characters in paths and filters
// are written as \xNN so that nothing in a file name can forge a line.
std::string FormatRunLogLine(const RunLogRecord& record);

// What the run came to, as the journal field VELMORA_OUTCOME gives it.
journal_schema::RunOutcome OutcomeOf(const RunLogRecord& record);

// The run's journal entry as "NAME=value" fields (journal_schema.h): MESSAGE=
// is the line above, and the VELMORA_* fields say the same for programs
// (velmora(8) lists them). Values are the raw UTF-8 text, newlines included.
std::vector<std::string> RunLogFields(const RunLogRecord& record);

// Gathers a RunLogRecord from a run: the configuration's path, and the line
// behind a veto from the very text the decision was made on.
class RunLog : public RunObserver {
 public:
  void OnConfigPath(const WideString& path) override;
  void OnParsed(WideString text) override;
  void OnDecision(std::size_t filters, std::size_t paths,
                  const std::optional<Veto>& veto) override;
  void OnRequest(bool hibernate, bool accepted) override;
  void OnUnreadableConfiguration(const ConfigFileStatus& status) override;
  void OnProcessAccessKept(std::size_t paths) override;

  // What the run did. The first call after a veto names its line by parsing
  // the kept text again, then drops the text: call it once Run has returned,
  // when the run's own filters are gone, so that the two sets of filters of
  // a huge configuration never live at once.
  RunLogRecord& record();

 private:
  RunLogRecord record_;
  WideString text_;  // the decoded configuration, until the line is named
};

}  // namespace velmora

#endif  // VELMORA_APP_RUN_LOG_H_
