#include "tools/check/check_report.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "app/suspend_guard.h"
#include "config/config_text.h"
#include "config/load_configuration.h"
#include "platform/regex_engine.h"
#include "scan/process_paths.h"
#include "scan/veto.h"
#include "tools/check/companion_platform.h"

namespace velmora::check {
namespace {

constexpr char16_t kByteOrderMark = u'\uFEFF';
constexpr std::u16string_view kLineBreaks = u"\r\n";
constexpr std::u16string_view kFiltersName = u"filters";
// No running program has this one-unit path, so a filter that is found in it
// as well as in the empty text matches wherever it is searched.
constexpr char16_t kProbePath[] = u"\u0001";

// Everything LoadConfiguration tells its observer.
class ConfigRecorder : public ConfigObserver {
 public:
  struct Line {
    std::size_t offset;
    WideString line;
    LineKind kind;
    WideString stored;
    bool inserted;
  };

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
  void OnLine(std::size_t offset, const WideString& line, LineKind kind,
              const WideString& stored, bool inserted) override {
    lines_.push_back({offset, line, kind, stored, inserted});
  }
  void OnArguments(const WideString& arguments, bool hibernate) override {
    arguments_ = arguments;
    hibernate_ = hibernate;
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
  std::vector<Line> lines_;
  WideString arguments_;
  bool hibernate_ = false;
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
  facts.lines =
      rec.text_.empty() ? 0 : LineNumberAt(rec.text_, rec.text_.size());
  if (!rec.text_.empty() &&
      kLineBreaks.find(rec.text_.back()) != std::u16string_view::npos) {
    --facts.lines;  // a final break opens no line of its own
  }
  for (const ConfigRecorder::Line& line : rec.lines_) {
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

// The text between the brackets of a line already known to be a header.
WideString HeaderName(const WideString& line) {
  WideString name = line.substr(1, line.size() - 2);
  LowerAsciiLetters(name);
  return name;
}

bool LooksLikeHeader(const WideString& text) {
  return text.size() >= 2 && text.front() == u'[' && text.back() == u']';
}

// Lines after `offset`'s line that are neither blank nor comments: what a
// reader would expect to count.
std::size_t MeaningfulLinesAfter(const WideString& text, std::size_t offset) {
  std::size_t start = text.find_first_of(kLineBreaks, offset);
  std::size_t count = 0;
  while (start != WideString::npos) {
    const std::size_t end = text.find_first_of(kLineBreaks, start + 1);
    WideString line =
        text.substr(start + 1, end == WideString::npos ? WideString::npos
                                                       : end - start - 1);
    TrimBlanks(line, kTrimBoth);
    if (!line.empty() && line.front() != u'#' && line.front() != u';') ++count;
    start = end;
  }
  return count;
}

bool IsFilterKind(LineKind kind) {
  return kind == LineKind::kRegexFilter || kind == LineKind::kWildcardFilter;
}

std::vector<Note> NotesFrom(const ConfigRecorder& rec) {
  std::vector<Note> notes;
  const WideString& text = rec.text_;
  std::size_t outside = 0, first_outside = 0;
  bool seen_filters_header = false;
  for (const ConfigRecorder::Line& l : rec.lines_) {
    const std::size_t number = LineNumberAt(text, l.offset);
    auto add = [&](NoteKind kind, std::size_t count = 0) {
      notes.push_back({kind, number, l.line, count});
    };
    if (l.kind == LineKind::kFiltersHeader) seen_filters_header = true;

    if (!l.line.empty() && l.line.front() == kByteOrderMark) {
      const std::size_t visible = l.line.find_first_not_of(kByteOrderMark);
      WideString rest =
          visible == WideString::npos ? WideString{} : l.line.substr(visible);
      TrimBlanks(rest, kTrimBoth);
      if (LooksLikeHeader(rest)) {
        add(NoteKind::kHiddenHeader);
      } else if (IsFilterKind(l.kind)) {
        add(NoteKind::kStrayByteOrderMark);
      }
    }
    if (l.kind == LineKind::kOtherHeader) {
      WideString name = HeaderName(l.line);
      TrimBlanks(name, kTrimBoth);
      if (name == kFiltersName) add(NoteKind::kSpacedFiltersHeader);
    }
    if (l.kind == LineKind::kEndHeader) {
      add(HeaderName(l.line) == kFiltersName ? NoteKind::kSecondFiltersHeader
                                             : NoteKind::kSectionEnd,
          MeaningfulLinesAfter(text, l.offset));
    }
    if (l.kind == LineKind::kEmptyRegex) add(NoteKind::kEmptyRegex);
    if (l.kind == LineKind::kOutsideSection) {
      if (outside++ == 0) first_outside = number;
    }
    // The last line, when no break follows it, is taken untrimmed.
    const bool last_unbroken =
        text.find_first_of(kLineBreaks, l.offset) == WideString::npos;
    if (last_unbroken && l.kind != LineKind::kEmpty &&
        l.kind != LineKind::kComment) {
      WideString trimmed = l.line;
      TrimBlanks(trimmed, kTrimBoth);
      if (trimmed != l.line) add(NoteKind::kTrailingBlanks);
    }
  }
  if (!text.empty() && !seen_filters_header) {
    notes.push_back({NoteKind::kNoFiltersSection, 0, {}, 0});
  }
  if (outside > 0) {
    notes.push_back(
        {NoteKind::kLinesOutsideSection, first_outside, {}, outside});
  }
  return notes;
}

// The full path of the running executable.
WideString ModulePath(Platform& platform) {
  WideString path(kMaxPath, u'\0');
  platform.GetModuleFileNameW(/*hModule=*/kNullHandle, path.data(), kMaxPath);
  path.resize(std::min(path.find(u'\0'), path.size()));
  return path;
}

}  // namespace

std::size_t LineNumberAt(const WideString& text, std::size_t offset) {
  std::size_t line = 1;
  const std::size_t end = std::min(offset, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == u'\r') {
      ++line;
      if (i + 1 < end && text[i + 1] == u'\n') ++i;
    } else if (text[i] == u'\n') {
      ++line;
    }
  }
  return line;
}

CheckReport GatherReport(Platform& platform, const CheckRequest& request) {
  CheckReport report;
  report.all = request.all;
  report.velmora_path =
      PathBesideExecutable(platform, request.velmora_name.c_str());
  CompanionPlatform view(platform, request.command_line(report.velmora_path));

  // --- The configuration, through Velmora's own loading ---
  SuspendGuard guard;
  ConfigRecorder config(view);
  if (request.config) {
    guard.LoadConfigurationFrom(view, *request.config, &config);
  } else {
    guard.LoadConfiguration(view, &config);
  }
  report.config = ConfigFactsFrom(config, request.config.has_value());
  report.notes = NotesFrom(config);

  std::map<WideString, std::size_t> first_line;  // pattern -> line
  for (const ConfigRecorder::Line& l : config.lines_) {
    if (!IsFilterKind(l.kind)) continue;
    FilterFact fact;
    fact.line = LineNumberAt(config.text_, l.offset);
    fact.text = l.line;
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
    const WideString self = ModulePath(platform);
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
  decision.arguments = config.arguments_;
  decision.hibernate = guard.hibernate;
  decision.filter_count = guard.filters.size();
  auto line_of = [&](const WideString& pattern) {
    auto it = first_line.find(pattern);
    return it == first_line.end() ? std::size_t{0} : it->second;
  };
  if (std::optional<Veto> veto = FindVeto(guard.filters, scan.paths)) {
    decision.veto = Match{veto->path, veto->filter, line_of(veto->filter)};
  }
  if (request.all) {
    for (const WideString& path : scan.paths) {
      for (const WideString& filter : guard.filters) {
        if (PathMatchesFilter(path, filter)) {
          decision.matches.push_back({path, filter, line_of(filter)});
        }
      }
    }
  }
  return report;
}

}  // namespace velmora::check
