#include "tools/check/now/config_facts.h"

#include <string>
#include <string_view>
#include <utility>

#include "config/config_file.h"
#include "config/filter_list.h"

namespace velmora::check {
namespace {

// Everything LoadConfiguration tells its observer.
class ConfigRecorder : public ConfigObserver {
 public:
  void OnConfigPath(const WideString& path) override { path_ = path; }
  void OnOpen(bool opened) override { opened_ = opened; }
  void OnFileStatus(const ConfigFileStatus& status) override {
    status_ = status;
  }
  void OnSize(DWORD size, bool accepted) override {
    size_ = size;
    size_accepted_ = accepted;
  }
  void OnRead(bool succeeded) override { read_ = succeeded; }
  void OnBytes(std::string_view bytes) override { bytes_ = bytes; }
  void OnEncoding(ConfigEncoding encoding) override { encoding_ = encoding; }
  void OnText(const WideString& text) override { text_ = text; }
  void OnLine(const ConfigLine& line) override { lines_.push_back(line); }
  void OnLineAfterSection(const ConfigLine& line) override {
    if (line.kind == LineKind::kAfterSection) ++lines_after_section_;
  }

  WideString path_;
  std::optional<bool> opened_;
  ConfigFileStatus status_;
  std::optional<DWORD> size_;
  bool size_accepted_ = false;
  std::optional<bool> read_;
  std::string bytes_;
  std::optional<ConfigEncoding> encoding_;
  WideString text_;
  std::vector<ConfigLine> lines_;
  std::size_t lines_after_section_ = 0;
};

// Velmora's own account of a failed open, in the report's words.
ConfigProblem OpenProblem(const ConfigFileStatus& status) {
  if (status.state == ConfigFileState::kMissing) return ConfigProblem::kMissing;
  switch (status.fault) {
    case ConfigFault::kHeldOpen:
      return ConfigProblem::kHeldOpen;
    case ConfigFault::kAccessDenied:
      return ConfigProblem::kAccessDenied;
    case ConfigFault::kDirectory:
      return ConfigProblem::kDirectory;
    default:
      return ConfigProblem::kOpenFailed;
  }
}

ConfigFacts ConfigFactsFrom(const ConfigRecorder& rec, bool given) {
  ConfigFacts facts;
  facts.path = rec.path_;
  facts.given = given;
  facts.state = rec.opened_ ? rec.status_.state : ConfigFileState::kMissing;
  facts.error = rec.status_.error;
  facts.size = rec.size_;
  facts.encoding = rec.encoding_;
  facts.text_units = rec.text_.size();
  facts.lines = CountLines(rec.text_);
  for (const ConfigLine& line : rec.lines_) {
    if (line.kind == LineKind::kFiltersHeader) facts.has_filters_section = true;
  }
  if (!rec.opened_) {
    facts.problem = ConfigProblem::kNoPath;
  } else if (!*rec.opened_) {
    facts.problem = OpenProblem(rec.status_);
  } else if (!rec.size_accepted_) {
    facts.problem = rec.size_ && *rec.size_ < kMinConfigBytes
                        ? ConfigProblem::kTooSmall
                        : ConfigProblem::kTooLarge;
  } else if (!rec.read_.value_or(false)) {
    facts.problem = ConfigProblem::kReadFailed;
  } else if (rec.text_.empty()) {
    facts.problem = ConfigProblem::kDecodedEmpty;
  }
  return facts;
}

}  // namespace

ConfigReading ReadConfig(Platform& platform,
                         const std::optional<WideString>& given) {
  ConfigRecorder recorder;
  ConfigReading reading;
  reading.filters = LoadFilterList(
      platform, given ? *given : ConfigFilePath(platform), &recorder);
  reading.facts = ConfigFactsFrom(recorder, given.has_value());
  reading.lines = std::move(recorder.lines_);
  reading.lines_after_section = recorder.lines_after_section_;
  reading.has_text = !recorder.text_.empty();
  if (recorder.encoding_ == ConfigEncoding::kAnsi) {
    reading.ansi_bytes = std::move(recorder.bytes_);
  }
  return reading;
}

}  // namespace velmora::check
