#include "app/run_log.h"

#include <cstdio>
#include <utility>

#include "config/filter_list.h"
#include "platform/journal_schema.h"
#include "platform/message_ids.h"
#include "platform/text_codec.h"

namespace velmora {
namespace {

std::string Printable(const WideString& text) {
  std::string out;
  for (const char c : EncodeUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why an existing configuration file could not be read, in a few words.
std::string FaultText(const ConfigFileStatus& status) {
  switch (status.fault) {
    case ConfigFault::kHeldOpen:
      return "another process holds it open";
    case ConfigFault::kAccessDenied:
      return "access denied";
    case ConfigFault::kDirectory:
      return "it is a folder";
    case ConfigFault::kReadFailed:
      return "reading it failed";
    case ConfigFault::kOpenFailed:
    case ConfigFault::kNone:
      break;
  }
  return status.error == kErrorUnknown ? "it cannot be opened"
                                       : "it cannot be opened (error " +
                                             std::to_string(status.error) + ")";
}

}  // namespace

std::string FormatRunLogLine(const RunLogRecord& r) {
  std::string line;
  // "unreadable configuration" names the outcome: never read as "no filters".
  if (r.unreadable_config) {
    return "no request: unreadable configuration: " + Printable(r.config_path) +
           " cannot be read: " + FaultText(*r.unreadable_config);
  }
  if (r.access_kept) {
    return "no request: CAP_SYS_PTRACE could not be dropped after the "
           "snapshot of " +
           Count(r.paths, "program", "programs") + ", so no filter was tried";
  }
  if (r.veto) {
    line = "no request: " + Printable(r.veto->path) + " matches ";
    if (r.veto_line) {
      line += "line " + std::to_string(r.veto_line->number) + " of " +
              Printable(r.config_path) + ": " + Printable(r.veto_line->text);
    } else {
      line += "the filter " + Printable(r.veto->filter);
    }
    return line;
  }
  if (r.requested) {
    line = std::string("asked for ") + (r.hibernate ? "hibernation" : "sleep") +
           (r.accepted ? ": accepted" : ": refused");
    if (!r.answer.empty()) line += " (" + r.answer + ")";
  } else {
    line = "made no request";
  }
  if (r.decided) {
    line += r.filters == 0 ? "; no filters in " + Printable(r.config_path)
                           : "; " + Count(r.filters, "filter", "filters") +
                                 " matched none of " +
                                 Count(r.paths, "program", "programs");
  }
  return line;
}

journal_schema::RunOutcome OutcomeOf(const RunLogRecord& r) {
  using journal_schema::RunOutcome;
  if (r.unreadable_config) return RunOutcome::kUnreadableConfig;
  if (r.veto) return RunOutcome::kKeptAwake;
  if (!r.requested) return RunOutcome::kNoRequest;
  if (r.accepted) return RunOutcome::kAccepted;
  return r.failed ? RunOutcome::kFailed : RunOutcome::kRefused;
}

std::vector<std::string> RunLogFields(const RunLogRecord& r) {
  using namespace journal_schema;
  std::vector<std::string> fields = {Field(kMessageId, message_ids::kRun),
                                     Field(kMessage, FormatRunLogLine(r)),
                                     Field(kPriority, kInfoPriority),
                                     Field(kSyslogFacility, kDaemonFacility),
                                     Field(kSyslogIdentifier, kRunIdentifier),
                                     Field(kOutcome, Text(OutcomeOf(r))),
                                     Field(kConfig, EncodeUtf8(r.config_path))};
  if (r.decided) {
    fields.push_back(Field(kFilters, r.filters));
    fields.push_back(Field(kPrograms, r.paths));
  }
  if (r.veto) {
    fields.push_back(Field(kProgram, EncodeUtf8(r.veto->path)));
    fields.push_back(Field(kFilter, EncodeUtf8(r.veto->filter)));
    if (r.veto_line) {
      fields.push_back(Field(kLine, r.veto_line->number));
      fields.push_back(Field(kLineText, EncodeUtf8(r.veto_line->text)));
    }
  }
  if (r.requested) {
    fields.push_back(Field(kRequest, Text(r.hibernate ? RequestKind::kHibernate
                                                      : RequestKind::kSleep)));
    if (!r.answer.empty()) fields.push_back(Field(kAnswer, r.answer));
  }
  return fields;
}

void RunLog::OnConfigPath(const WideString& path) {
  record_.config_path = path;
}

void RunLog::OnParsed(WideString text) { text_ = std::move(text); }

void RunLog::OnDecision(std::size_t filters, std::size_t paths,
                        const std::optional<Veto>& veto) {
  record_.decided = true;
  record_.filters = filters;
  record_.paths = paths;
  record_.veto = veto;
  if (!veto) text_ = WideString();
}

RunLogRecord& RunLog::record() {
  if (record_.veto && !record_.veto_line && !text_.empty()) {
    record_.veto_line = FindFilterLine(text_, record_.veto->filter);
  }
  text_ = WideString();
  return record_;
}

void RunLog::OnUnreadableConfiguration(const ConfigFileStatus& status) {
  record_.unreadable_config = status;
}

void RunLog::OnProcessAccessKept(std::size_t paths) {
  record_.access_kept = true;
  record_.paths = paths;
}

void RunLog::OnRequest(bool hibernate, bool accepted) {
  record_.requested = true;
  record_.hibernate = hibernate;
  record_.accepted = accepted;
}

}  // namespace velmora
