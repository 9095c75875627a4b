#include "app/run_log.h"

#include <cstdio>
#include <utility>

#include "config/filter_list.h"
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

const char* RunOutcome(const RunLogRecord& r) {
  if (r.unreadable_config) return "unreadable-config";
  if (r.veto) return "kept-awake";
  if (!r.requested) return "no-request";
  if (r.accepted) return "accepted";
  return r.failed ? "failed" : "refused";
}

std::vector<std::string> RunLogFields(const RunLogRecord& r) {
  std::vector<std::string> fields = {
      std::string("MESSAGE_ID=") + message_ids::kRun,
      "MESSAGE=" + FormatRunLogLine(r),
      "PRIORITY=6",         // LOG_INFO, as the syslog line had
      "SYSLOG_FACILITY=3",  // LOG_DAEMON
      "SYSLOG_IDENTIFIER=velmora",
      std::string("VELMORA_OUTCOME=") + RunOutcome(r),
      "VELMORA_CONFIG=" + EncodeUtf8(r.config_path)};
  if (r.decided) {
    fields.push_back("VELMORA_FILTERS=" + std::to_string(r.filters));
    fields.push_back("VELMORA_PROGRAMS=" + std::to_string(r.paths));
  }
  if (r.veto) {
    fields.push_back("VELMORA_PROGRAM=" + EncodeUtf8(r.veto->path));
    fields.push_back("VELMORA_FILTER=" + EncodeUtf8(r.veto->filter));
    if (r.veto_line) {
      fields.push_back("VELMORA_LINE=" + std::to_string(r.veto_line->number));
      fields.push_back("VELMORA_LINE_TEXT=" + EncodeUtf8(r.veto_line->text));
    }
  }
  if (r.requested) {
    fields.push_back(std::string("VELMORA_REQUEST=") +
                     (r.hibernate ? "hibernate" : "sleep"));
    if (!r.answer.empty()) fields.push_back("VELMORA_ANSWER=" + r.answer);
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
