#include "app/run_log.h"

#include <cstdio>
#include <utility>

#include "config/filter_list.h"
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

}  // namespace

std::string FormatRunLogLine(const RunLogRecord& r) {
  std::string line;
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

void RunLog::OnRequest(bool hibernate, bool accepted) {
  record_.requested = true;
  record_.hibernate = hibernate;
  record_.accepted = accepted;
}

}  // namespace velmora
