#include "tools/check/check_report.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "app/hibernate_option.h"
#include "config/config_file.h"
#include "config/filter_list.h"
#include "platform/platform.h"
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

Note MakeNote(NoteKind kind, std::size_t line = 0, WideString text = {},
              std::size_t count = 0) {
  Note note;
  note.kind = kind;
  note.line = line;
  note.text = std::move(text);
  note.count = count;
  return note;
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
      notes.push_back(MakeNote(kind, l.number, l.text, count));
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
    notes.push_back(MakeNote(NoteKind::kNoFiltersSection));
  }
  if (outside > 0) {
    notes.push_back(
        MakeNote(NoteKind::kLinesOutsideSection, first_outside, {}, outside));
  }
  return notes;
}

bool StartsWithDrive(std::u16string_view text) {
  return text.size() >= 3 &&
         ((text[0] >= u'a' && text[0] <= u'z') ||
          (text[0] >= u'A' && text[0] <= u'Z')) &&
         text[1] == u':' && (text[2] == u'\\' || text[2] == u'/');
}

bool EndsWithScriptExtension(std::u16string_view filter, PathStyle style) {
  static constexpr std::u16string_view kPosix[] = {
      u".py", u".sh", u".pl", u".rb", u".js", u".php", u".lua", u".bash"};
  static constexpr std::u16string_view kWindows[] = {
      u".py", u".pyw", u".ps1", u".bat", u".cmd", u".vbs", u".js"};
  WideString tail(filter);
  while (!tail.empty() && (tail.back() == u'$' || tail.back() == u'*')) {
    tail.pop_back();
  }
  LowerAsciiLetters(tail);
  auto ends = [&](auto& list) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](std::u16string_view ext) {
                         return tail.size() > ext.size() &&
                                std::u16string_view(tail).ends_with(ext);
                       });
  };
  return style == PathStyle::kPosix ? ends(kPosix) : ends(kWindows);
}

}  // namespace

std::optional<NoteKind> LintFilter(std::u16string_view filter, bool regex,
                                   PathStyle style) {
  if (filter.size() >= 2 &&
      (filter.front() == u'"' || filter.front() == u'\'') &&
      filter.back() == filter.front()) {
    return NoteKind::kQuoted;
  }
  for (std::size_t i = 1; i < filter.size(); ++i) {
    if ((filter[i] == u'#' || filter[i] == u';') && IsBlank(filter[i - 1])) {
      return NoteKind::kInlineComment;
    }
  }
  // A regular expression anchored at the start says where the path begins.
  std::u16string_view start = filter;
  if (regex && start.starts_with(u'^')) start.remove_prefix(1);
  if (start.starts_with(u'~')) return NoteKind::kLeadingTilde;
  if (style == PathStyle::kPosix) {
    if (StartsWithDrive(start) ||
        (!regex && filter.find(u'\\') != std::u16string_view::npos) ||
        (regex && filter.find(u"\\\\") != std::u16string_view::npos)) {
      return NoteKind::kOtherSystemPath;
    }
  } else if (filter.find(u'/') != std::u16string_view::npos) {
    return NoteKind::kOtherSystemPath;
  }
  if (EndsWithScriptExtension(filter, style)) return NoteKind::kScript;
  if (!regex && filter.find(u"**") != std::u16string_view::npos) {
    return NoteKind::kStarRun;
  }
  return std::nullopt;
}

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

bool IsLimit(SearchOutcome outcome) {
  return outcome != SearchOutcome::kMatch && outcome != SearchOutcome::kNoMatch;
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

  const PathStyle style = request.style;
  report.style = style;
  std::map<WideString, std::size_t> first_line;  // pattern -> line
  for (const ConfigLine& l : config.lines_) {
    if (!IsFilterKind(l.kind)) continue;
    const bool regex = l.kind == LineKind::kRegexFilter;
    if (auto kind = LintFilter(regex ? l.stored : l.text, regex, style)) {
      Note note = MakeNote(*kind, l.number, l.text);
      note.style = style;
      report.notes.push_back(std::move(note));
    }
    // A wildcard is written to match text like itself; an engine that gives
    // up even there gives up on real paths too.
    if (!regex) {
      const SearchOutcome self =
          CompiledPattern::Compile(l.stored).SearchWithOutcome(l.text);
      if (IsLimit(self)) {
        Note note = MakeNote(NoteKind::kEngineLimit, l.number, l.text);
        note.style = style;
        note.subject = l.text;
        note.outcome = self;
        report.notes.push_back(std::move(note));
      }
    }
    FilterFact fact;
    fact.line = l.number;
    fact.text = l.text;
    fact.regex = regex;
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
    for (const ProcessFact& p : scan.processes) {
      if (!PathWasRead(p.outcome) || p.path != veto->path) continue;
      ProcessFact fact = p;
      ProcessDetails details;
      if (platform.DescribeProcess(p.id, &details)) fact.details = details;
      decision.veto_processes.push_back(std::move(fact));
    }
  }
  if (scan.from_paths) {
    const std::vector<Veto> every = FindEveryVeto(filters, scan.paths);
    for (const WideString& path : request.paths) {
      if (std::any_of(report.path_answers.begin(), report.path_answers.end(),
                      [&](const PathAnswer& a) { return a.path == path; })) {
        continue;
      }
      PathAnswer answer{path, {}};
      for (const Veto& v : every) {
        if (v.path == path) {
          answer.matches.push_back({v.path, v.filter, line_of(v.filter)});
        }
      }
      report.path_answers.push_back(std::move(answer));
    }
  }

  // Pairs on which the engine gave up: Velmora counts them as no match.
  for (const FilterFact& f : report.filters) {
    if (f.same_as_line || !f.compiles) continue;
    const CompiledPattern compiled = CompiledPattern::Compile(f.pattern);
    for (const WideString& path : scan.paths) {
      const SearchOutcome outcome = compiled.SearchWithOutcome(path);
      if (!IsLimit(outcome)) continue;
      Note note = MakeNote(NoteKind::kEngineLimit, f.line, f.text);
      note.style = style;
      note.subject = path;
      note.outcome = outcome;
      report.notes.push_back(std::move(note));
    }
  }

  // --- What the system would do with the request ---
  report.system.known = platform.GetPowerStatus(&report.system.status);
  if (request.all) {
    for (Veto& veto : FindEveryVeto(filters, scan.paths)) {
      decision.matches.push_back(
          {veto.path, veto.filter, line_of(veto.filter)});
    }
  }
  return report;
}

}  // namespace velmora::check
