#include "tools/check/gather_report.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/hibernate_option.h"
#include "config/config_file.h"
#include "platform/platform.h"
#include "platform/regex_engine.h"
#include "scan/process_paths.h"
#include "scan/veto.h"
#include "tools/check/companion_platform.h"
#include "tools/check/config_facts.h"
#include "tools/check/filter_notes.h"

namespace velmora::check {
namespace {

// No running program has this one-unit path, so a filter that is found in it
// as well as in the empty text matches wherever it is searched.
constexpr char16_t kProbePath[] = u"\u0001";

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

// The paths given with --path, or else the running processes' paths.
void GatherScan(Platform& platform, Platform& view, const CheckRequest& request,
                CheckReport& report) {
  if (request.paths.empty()) {
    GatherProcesses(platform, view, request, report);
    return;
  }
  report.scan.from_paths = true;
  report.scan.paths.insert(request.paths.begin(), request.paths.end());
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

  const ConfigReading config = ReadConfig(view, request.config);
  const FilterSet& filters = config.filters;
  report.config = config.facts;
  report.notes =
      LayoutNotes(config.lines, config.lines_after_section, config.has_text);
  const PatternLines lines = GatherFilters(config.lines, report);

  GatherScan(platform, view, request, report);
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
