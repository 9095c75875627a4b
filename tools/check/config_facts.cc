#include "tools/check/config_facts.h"

#include <utility>

#include "config/config_file.h"
#include "config/filter_list.h"

namespace velmora::check {
namespace {

// Everything LoadConfiguration tells its observer.
class ConfigRecorder : public ConfigObserver {
 public:
  explicit ConfigRecorder(SystemFacts& facts) : facts_(facts) {}

  void OnConfigPath(const WideString& path) override { path_ = path; }
  void OnOpen(bool opened) override {
    opened_ = opened;
    if (opened) return;
    // Right after the failed open, before anything else can overwrite it.
    error_ = facts_.GetLastError();
    attributes_ = facts_.GetFileAttributesW(path_.c_str());
  }
  void OnSize(DWORD size, bool accepted) override {
    size_ = size;
    size_accepted_ = accepted;
  }
  void OnRead(bool succeeded) override { read_ = succeeded; }
  void OnEncoding(ConfigEncoding encoding) override { encoding_ = encoding; }
  void OnText(const WideString& text) override { text_ = text; }
  void OnLine(const ConfigLine& line) override { lines_.push_back(line); }
  void OnLineAfterSection(const ConfigLine& line) override {
    if (line.kind == LineKind::kAfterSection) ++lines_after_section_;
  }

  SystemFacts& facts_;
  WideString path_;
  std::optional<bool> opened_;
  DWORD error_ = kErrorUnknown;
  DWORD attributes_ = kInvalidFileAttributes;
  std::optional<DWORD> size_;
  bool size_accepted_ = false;
  std::optional<bool> read_;
  std::optional<ConfigEncoding> encoding_;
  WideString text_;
  std::vector<ConfigLine> lines_;
  std::size_t lines_after_section_ = 0;
};

ConfigProblem OpenProblem(DWORD error, DWORD attributes) {
  if (attributes != kInvalidFileAttributes &&
      (attributes & kFileAttributeDirectory) != 0) {
    return ConfigProblem::kDirectory;
  }
  switch (error) {
    case kErrorFileNotFound:
    case kErrorPathNotFound:
      return ConfigProblem::kMissing;
    case kErrorSharingViolation:
    case kErrorLockViolation:
      return ConfigProblem::kHeldOpen;
    case kErrorAccessDenied:
      return ConfigProblem::kAccessDenied;
    default:
      return ConfigProblem::kOpenFailed;
  }
}

ConfigFacts ConfigFactsFrom(const ConfigRecorder& rec, bool given) {
  ConfigFacts facts;
  facts.path = rec.path_;
  facts.given = given;
  facts.error = rec.error_;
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
    facts.problem = OpenProblem(rec.error_, rec.attributes_);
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

ConfigReading ReadConfig(Platform& platform, SystemFacts& facts,
                         const std::optional<WideString>& given) {
  ConfigRecorder recorder(facts);
  ConfigReading reading;
  reading.filters = LoadFilterList(
      platform, given ? *given : ConfigFilePath(platform), &recorder);
  reading.facts = ConfigFactsFrom(recorder, given.has_value());
  reading.lines = std::move(recorder.lines_);
  reading.lines_after_section = recorder.lines_after_section_;
  reading.has_text = !recorder.text_.empty();
  return reading;
}

}  // namespace velmora::check
