#include "tools/check/now/gather_report.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/hibernate_option.h"
#include "config/config_file.h"
#include "platform/platform.h"
#include "platform/regex_engine.h"
#include "platform/system_facts.h"
#include "scan/process_paths.h"
#include "scan/veto.h"
#include "tools/check/now/companion_platform.h"
#include "tools/check/now/config_facts.h"
#include "tools/check/now/filter_notes.h"
#include "tools/check/now/gather_programs.h"
#include "tools/check/now/gather_schedule.h"
#include "tools/check/now/program_files.h"
#include "tools/check/now/verdict.h"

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

PatternLines GatherFilters(SystemFacts& facts,
                           const std::vector<ConfigLine>& lines,
                           CheckReport& report) {
  PatternLines first_line;
  for (const ConfigLine& l : lines) {
    if (!IsFilterLine(l)) continue;
    std::vector<Note> notes = FilterNotes(l, report.style);
    // The file itself says better than its name whether it is a script.
    if (std::optional<Note> program = ProgramNote(facts, l, report.style)) {
      std::erase_if(notes,
                    [](const Note& n) { return n.kind == NoteKind::kScript; });
      notes.push_back(std::move(*program));
    }
    for (Note& note : notes) report.notes.push_back(std::move(note));
    report.filters.push_back(FilterFactOf(l, report.velmora_path, first_line));
  }
  return first_line;
}

// --- The running processes, as Velmora would see them ---
void CountUnread(SystemFacts& facts, ScanFacts& scan) {
  for (ProcessFact& p : scan.processes) {
    if (p.outcome == ProcessOutcome::kIdZero) continue;
    ++scan.listed;
    if (PathWasRead(p.outcome)) {
      ++scan.read;
      continue;
    }
    ++scan.unreadable;
    ProcessDetails details;
    if (facts.DescribeProcess(p.id, &details)) p.details = details;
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

void GatherProcesses(Platform& platform, Platform& view, SystemFacts& facts,
                     const CheckRequest& request, CheckReport& report) {
  ScanFacts& scan = report.scan;
  ScanRecorder recorder;
  scan.snapshot_taken = SnapshotProcessPaths(view, scan.paths, &recorder);
  scan.processes = std::move(recorder.processes_);
  CountUnread(facts, scan);
  scan.privilege = facts.GetPrivilege();
  scan.path_capacity = platform.ImagePathCapacity();
  scan.service_privileged = request.service_privileged;
  // Velmora sees itself among the running programs and not this one.
  const WideString self = ExecutablePath(platform);
  if (!self.empty() && self != report.velmora_path &&
      scan.paths.erase(self) > 0) {
    scan.left_out = self;
  }
  if (scan.snapshot_taken && !report.velmora_path.empty() &&
      report.velmora_path.size() < scan.path_capacity) {
    scan.velmora_added = scan.paths.insert(report.velmora_path).second;
  }
}

// The paths given with --path, or else the running processes' paths.
void GatherScan(Platform& platform, Platform& view, SystemFacts& facts,
                const CheckRequest& request, CheckReport& report) {
  if (request.paths.empty()) {
    GatherProcesses(platform, view, facts, request, report);
    return;
  }
  report.scan.from_paths = true;
  report.scan.paths.insert(request.paths.begin(), request.paths.end());
}

// --- The decision, in Velmora's own order ---
void GatherDecision(SystemFacts& facts, const CheckRequest& request,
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
      if (facts.DescribeProcess(p.id, &details)) fact.details = details;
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
// And, for a file that runs as another (a link's target, a script's
// interpreter), what that other path meets.
std::vector<PathAnswer> AnswerPaths(SystemFacts& facts,
                                    const std::vector<WideString>& paths,
                                    const FilterSet& filters,
                                    const std::vector<Veto>& every,
                                    const PatternLines& lines) {
  std::vector<PathAnswer> answers;
  for (const WideString& path : paths) {
    if (std::any_of(answers.begin(), answers.end(),
                    [&](const PathAnswer& a) { return a.path == path; })) {
      continue;
    }
    PathAnswer answer;
    answer.path = path;
    for (const Veto& veto : every) {
      if (veto.path == path) answer.matches.push_back(MatchOf(veto, lines));
    }
    answer.program = InspectProgramView(facts, path);
    const WideString& runs_as = answer.program.runs_as;
    if (!runs_as.empty() && runs_as != path) {
      for (const Veto& veto : FindEveryVeto(filters, ProcessPathSet{runs_as})) {
        answer.runs_as_matches.push_back(MatchOf(veto, lines));
      }
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

// --- Each filter over the paths the decision is made on: pairs on which the
// engine gave up (Velmora counts them as no match), and filters that match
// an interpreter or more than a few programs ---
void GatherPathNotes(CheckReport& report) {
  for (const FilterFact& f : report.filters) {
    if (f.same_as_line || !f.compiles) continue;
    const CompiledPattern compiled = CompiledPattern::Compile(f.pattern);
    std::vector<WideString> matched;
    for (const WideString& path : report.scan.paths) {
      const SearchOutcome outcome = compiled.SearchWithOutcome(path);
      if (outcome == SearchOutcome::kMatch && path != report.velmora_path) {
        matched.push_back(path);
      }
      if (auto note =
              EngineLimitNote(f.line, f.text, path, outcome, report.style)) {
        report.notes.push_back(std::move(*note));
      }
    }
    if (auto note =
            BroadMatchNote(f, matched, !report.scan.from_paths, report.style)) {
      report.notes.push_back(std::move(*note));
    }
  }
}

}  // namespace

CheckReport GatherReport(Platform& platform, SystemFacts& facts,
                         const CheckRequest& request) {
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
  if (auto note =
          AnsiReadingNote(config.ansi_bytes, config.lines, report.style)) {
    report.notes.push_back(std::move(*note));
  }
  const PatternLines lines = GatherFilters(facts, config.lines, report);

  GatherScan(platform, view, facts, request, report);
  const std::vector<Veto> every =
      request.all || report.scan.from_paths
          ? FindEveryVeto(filters, report.scan.paths)
          : std::vector<Veto>{};
  GatherDecision(facts, request, filters, lines, every, report);
  if (report.scan.from_paths) {
    report.path_answers =
        AnswerPaths(facts, request.paths, filters, every, lines);
  }
  GatherPathNotes(report);
  report.system.known = facts.GetPowerStatus(&report.system.status);
  report.power.known = facts.GetPowerStates(&report.power.states);
  // Paths given by hand are no run of the service: its schedule is beside
  // the point.
  if (!report.scan.from_paths && !request.timer_unit.empty()) {
    report.schedule =
        GatherSchedule(facts, request.timer_unit, request.service_unit);
  }
  if (!report.scan.from_paths && !request.task_name.empty()) {
    report.task = GatherTask(facts, report.velmora_path, request.task_name,
                             report.scan.privilege);
  }
  report.verdict = VerdictOf(report);
  return report;
}

}  // namespace velmora::check
