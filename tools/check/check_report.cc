#include "tools/check/check_report.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "app/hibernate_option.h"
#include "config/config_text.h"
#include "config/load_configuration.h"
#include "platform/platform.h"
#include "platform/regex_engine.h"
#include "platform/wide_text.h"
#include "scan/process_paths.h"
#include "scan/veto.h"
#include "tools/check/companion_platform.h"
#include "tools/check/filter_notes.h"

namespace velmora::check {
namespace {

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
    ProcessFact fact;
    fact.id = process_id;
    fact.outcome = outcome;
    fact.path = path;
    processes_.push_back(std::move(fact));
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

}  // namespace

bool PathWasRead(ProcessOutcome outcome) {
  return outcome == ProcessOutcome::kAdded ||
         outcome == ProcessOutcome::kDuplicate;
}

UnreadKind UnreadKindOf(const ProcessFact& process) {
  if (!process.details) return UnreadKind::kOther;
  switch (process.details->access) {
    case ImageAccess::kNoImage:
      return UnreadKind::kKernelThread;
    case ImageAccess::kHidden:
      return UnreadKind::kHidden;
    case ImageAccess::kEnded:
      return UnreadKind::kEnded;
    default:
      return UnreadKind::kOther;
  }
}

namespace {

// Each stored pattern and the line that stored it first.
using PatternLines = std::map<WideString, std::size_t>;

Match MatchOf(const Veto& veto, const PatternLines& lines) {
  auto it = lines.find(veto.filter);
  return {veto.path, veto.filter, it == lines.end() ? 0 : it->second};
}

// --- The filters, line by line, with the notes each deserves ---
FilterFact FilterFactOf(const ConfigLine& l, const WideString& velmora_path,
                        PatternLines& first_line) {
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
  fact.matches_velmora = PathMatchesFilter(velmora_path, l.stored);
  return fact;
}

PatternLines GatherFilters(const std::vector<ConfigLine>& lines,
                           CheckReport& report) {
  PatternLines first_line;
  for (const ConfigLine& l : lines) {
    if (!IsFilterLine(l)) continue;
    for (Note& note : FilterNotes(l, report.style)) {
      report.notes.push_back(std::move(note));
    }
    report.filters.push_back(FilterFactOf(l, report.velmora_path, first_line));
  }
  return first_line;
}

// --- The running processes, as Velmora would see them ---
void CountUnread(Platform& platform, ScanFacts& scan) {
  for (ProcessFact& p : scan.processes) {
    if (p.outcome == ProcessOutcome::kIdZero) continue;
    ++scan.listed;
    if (PathWasRead(p.outcome)) {
      ++scan.read;
      continue;
    }
    ++scan.unreadable;
    ProcessDetails details;
    if (platform.DescribeProcess(p.id, &details)) p.details = details;
    switch (UnreadKindOf(p)) {
      case UnreadKind::kKernelThread:
        ++scan.kernel_threads;
        break;
      case UnreadKind::kHidden:
        ++scan.hidden;
        break;
      case UnreadKind::kEnded:
        ++scan.ended;
        break;
      case UnreadKind::kOther:
        ++scan.other_unreadable;
        break;
    }
  }
}

void GatherProcesses(Platform& platform, Platform& view,
                     const CheckRequest& request, CheckReport& report) {
  ScanFacts& scan = report.scan;
  ScanRecorder recorder;
  scan.snapshot_taken = SnapshotProcessPaths(view, scan.paths, &recorder);
  scan.processes = std::move(recorder.processes_);
  CountUnread(platform, scan);
  scan.privilege = platform.GetPrivilege();
  scan.service_privileged = request.service_privileged;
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
void GatherDecision(Platform& platform, const CheckRequest& request,
                    const FilterSet& filters, const PatternLines& lines,
                    const std::vector<Veto>& every, CheckReport& report) {
  Decision& decision = report.decision;
  decision.arguments = request.arguments;
  decision.hibernate = ParseHibernateOption(request.arguments);
  decision.filter_count = filters.size();
  if (std::optional<Veto> veto = FindVeto(filters, report.scan.paths)) {
    decision.veto = MatchOf(*veto, lines);
    for (const ProcessFact& p : report.scan.processes) {
      if (!PathWasRead(p.outcome) || p.path != veto->path) continue;
      ProcessFact fact = p;
      ProcessDetails details;
      if (platform.DescribeProcess(p.id, &details)) fact.details = details;
      decision.veto_processes.push_back(std::move(fact));
    }
  }
  if (request.all) {
    for (const Veto& veto : every) {
      decision.matches.push_back(MatchOf(veto, lines));
    }
  }
}

// --- What each path given with --path meets, once per path ---
std::vector<PathAnswer> AnswerPaths(const std::vector<WideString>& paths,
                                    const std::vector<Veto>& every,
                                    const PatternLines& lines) {
  std::vector<PathAnswer> answers;
  for (const WideString& path : paths) {
    if (std::any_of(answers.begin(), answers.end(),
                    [&](const PathAnswer& a) { return a.path == path; })) {
      continue;
    }
    PathAnswer answer{path, {}};
    for (const Veto& veto : every) {
      if (veto.path == path) answer.matches.push_back(MatchOf(veto, lines));
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

// --- Pairs on which the engine gave up: Velmora counts them as no match ---
void GatherEngineLimits(CheckReport& report) {
  for (const FilterFact& f : report.filters) {
    if (f.same_as_line || !f.compiles) continue;
    const CompiledPattern compiled = CompiledPattern::Compile(f.pattern);
    for (const WideString& path : report.scan.paths) {
      if (auto note =
              EngineLimitNote(f.line, f.text, path,
                              compiled.SearchWithOutcome(path), report.style)) {
        report.notes.push_back(std::move(*note));
      }
    }
  }
}

}  // namespace

CheckReport GatherReport(Platform& platform, const CheckRequest& request) {
  CheckReport report;
  report.all = request.all;
  report.style = request.style;
  report.velmora_path =
      PathBesideExecutable(platform, request.velmora_name.c_str());
  CompanionPlatform view(platform);

  ConfigRecorder config(view);
  const FilterSet filters = LoadFilterList(
      view, request.config ? *request.config : ConfigFilePath(view), &config);
  report.config = ConfigFactsFrom(config, request.config.has_value());
  report.notes = LayoutNotes(config.lines_, config.lines_after_section_,
                             !config.text_.empty());
  const PatternLines lines = GatherFilters(config.lines_, report);

  if (!request.paths.empty()) {
    report.scan.from_paths = true;
    report.scan.paths.insert(request.paths.begin(), request.paths.end());
  } else {
    GatherProcesses(platform, view, request, report);
  }
  const std::vector<Veto> every =
      request.all || report.scan.from_paths
          ? FindEveryVeto(filters, report.scan.paths)
          : std::vector<Veto>{};
  GatherDecision(platform, request, filters, lines, every, report);
  if (report.scan.from_paths) {
    report.path_answers = AnswerPaths(request.paths, every, lines);
  }
  GatherEngineLimits(report);
  report.system.known = platform.GetPowerStatus(&report.system.status);
  return report;
}

}  // namespace velmora::check
