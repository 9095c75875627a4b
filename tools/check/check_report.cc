#include "tools/check/check_report.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "app/hibernate_option.h"
#include "config/config_text.h"
#include "config/load_configuration.h"
#include "platform/regex_engine.h"
#include "platform/wide_text.h"
#include "scan/process_paths.h"
#include "scan/veto.h"
#include "tools/check/companion_platform.h"

namespace velmora::check {
namespace {

constexpr char16_t kByteOrderMark = u'\uFEFF';
// No running program has this one-unit path, so a filter that is found in it
// as well as in the empty text matches wherever it is searched.
constexpr char16_t kProbePath[] = u"\u0001";

// Everything LoadConfiguration tells its observer.
class ConfigRecorder : public ConfigObserver {
 public:
  explicit ConfigRecorder(Platform& platform) : platform_(platform) {}

  void OnConfigPath(const WideString& path) override { path_ = path; }
  void OnOpen(bool opened) override {
    opened_ = opened;
    if (opened) return;
    // Right after the failed open, before anything else can overwrite it.
    error_ = platform_.GetLastError();
    attributes_ = platform_.GetFileAttributesW(path_.c_str());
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

  Platform& platform_;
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

class ScanRecorder : public ScanObserver {
 public:
  void OnProcess(DWORD process_id, ProcessOutcome outcome,
                 const WideString& path) override {
    processes_.push_back({process_id, outcome, path});
  }
  std::vector<ProcessFact> processes_;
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

bool IsFilterKind(LineKind kind) {
  return kind == LineKind::kRegexFilter || kind == LineKind::kWildcardFilter;
}

std::vector<Note> NotesFrom(const ConfigRecorder& rec) {
  std::vector<Note> notes;
  std::size_t outside = 0, first_outside = 0;
  bool seen_filters_header = false;
  for (const ConfigLine& l : rec.lines_) {
    auto add = [&](NoteKind kind, std::size_t count = 0) {
      notes.push_back({kind, l.number, l.text, count});
    };
    if (l.kind == LineKind::kFiltersHeader) seen_filters_header = true;

    if (!l.text.empty() && l.text.front() == kByteOrderMark) {
      const std::size_t visible = l.text.find_first_not_of(kByteOrderMark);
      WideString rest =
          visible == WideString::npos ? WideString{} : l.text.substr(visible);
      if (IsHeaderLine(TrimBlanks(rest, kTrimBoth))) {
        add(NoteKind::kHiddenHeader);
      } else if (IsFilterKind(l.kind)) {
        add(NoteKind::kStrayByteOrderMark);
      }
    }
    if (l.kind == LineKind::kOtherHeader) {
      WideString name = l.header_name;
      if (TrimBlanks(name, kTrimBoth) == kFiltersSection) {
        add(NoteKind::kSpacedFiltersHeader);
      }
    }
    if (l.kind == LineKind::kEndHeader) {
      add(l.header_name == kFiltersSection ? NoteKind::kSecondFiltersHeader
                                           : NoteKind::kSectionEnd,
          rec.lines_after_section_);
    }
    if (l.kind == LineKind::kEmptyRegex) add(NoteKind::kEmptyRegex);
    if (l.kind == LineKind::kOutsideSection) {
      if (outside++ == 0) first_outside = l.number;
    }
    if (l.kept_blanks) add(NoteKind::kTrailingBlanks);
  }
  if (!rec.text_.empty() && !seen_filters_header) {
    notes.push_back({NoteKind::kNoFiltersSection, 0, {}, 0});
  }
  if (outside > 0) {
    notes.push_back(
        {NoteKind::kLinesOutsideSection, first_outside, {}, outside});
  }
  return notes;
}

}  // namespace

CheckReport GatherReport(Platform& platform, const CheckRequest& request) {
  CheckReport report;
  report.all = request.all;
  report.velmora_path =
      PathBesideExecutable(platform, request.velmora_name.c_str());
  CompanionPlatform view(platform);

  // --- The configuration, through Velmora's own loading ---
  ConfigRecorder config(view);
  const FilterSet filters = LoadFilterList(
      view, request.config ? *request.config : ConfigFilePath(view), &config);
  report.config = ConfigFactsFrom(config, request.config.has_value());
  report.notes = NotesFrom(config);

  std::map<WideString, std::size_t> first_line;  // pattern -> line
  for (const ConfigLine& l : config.lines_) {
    if (!IsFilterKind(l.kind)) continue;
    FilterFact fact;
    fact.line = l.number;
    fact.text = l.text;
    fact.regex = l.kind == LineKind::kRegexFilter;
    fact.pattern = l.stored;
    if (l.inserted) {
      first_line.emplace(l.stored, fact.line);
    } else {
      fact.same_as_line = first_line.at(l.stored);
    }
    RegexCompileError error;
    const CompiledPattern compiled = CompiledPattern::Compile(l.stored, &error);
    fact.compiles = compiled.ok();
    if (!fact.compiles) {
      fact.compile_error = RegexErrorMessage(error.code);
      fact.compile_error_offset = error.offset;
    }
    fact.matches_empty =
        compiled.Search(u"") && PathMatchesFilter(kProbePath, l.stored);
    fact.matches_velmora = PathMatchesFilter(report.velmora_path, l.stored);
    report.filters.push_back(std::move(fact));
  }

  // --- The paths, as Velmora would see them ---
  ScanFacts& scan = report.scan;
  if (!request.paths.empty()) {
    scan.from_paths = true;
    scan.paths.insert(request.paths.begin(), request.paths.end());
  } else {
    ScanRecorder recorder;
    scan.snapshot_taken = SnapshotProcessPaths(view, scan.paths, &recorder);
    scan.processes = std::move(recorder.processes_);
    for (const ProcessFact& p : scan.processes) {
      if (p.outcome == ProcessOutcome::kIdZero) continue;
      ++scan.listed;
      if (p.outcome == ProcessOutcome::kAdded ||
          p.outcome == ProcessOutcome::kDuplicate) {
        ++scan.read;
      } else {
        ++scan.unreadable;
      }
    }
    // Velmora sees itself among the running programs and not this one.
    const WideString self = ExecutablePath(platform);
    if (!self.empty() && self != report.velmora_path &&
        scan.paths.erase(self) > 0) {
      scan.left_out = self;
    }
    if (scan.snapshot_taken && !report.velmora_path.empty() &&
        report.velmora_path.size() < kMaxPath) {
      scan.velmora_added = scan.paths.insert(report.velmora_path).second;
    }
  }

  // --- The decision, in Velmora's own order ---
  Decision& decision = report.decision;
  decision.arguments = request.arguments;
  decision.hibernate = ParseHibernateOption(request.arguments);
  decision.filter_count = filters.size();
  auto line_of = [&](const WideString& pattern) {
    auto it = first_line.find(pattern);
    return it == first_line.end() ? std::size_t{0} : it->second;
  };
  if (std::optional<Veto> veto = FindVeto(filters, scan.paths)) {
    decision.veto = Match{veto->path, veto->filter, line_of(veto->filter)};
  }
  if (request.all) {
    for (Veto& veto : FindEveryVeto(filters, scan.paths)) {
      decision.matches.push_back(
          {veto.path, veto.filter, line_of(veto.filter)});
    }
  }
  return report;
}

}  // namespace velmora::check
