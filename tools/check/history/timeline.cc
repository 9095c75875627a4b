#include "tools/check/history/timeline.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "idle/time_span.h"
#include "tools/check/history/event_log.h"
#include "tools/check/history/journal.h"

namespace velmora::check {
namespace {

// Counts reasons in the order first given; Sorted() puts the most
// frequent first.
class Tally {
 public:
  void Add(const std::string& reason) {
    for (ReasonCount& r : counts_) {
      if (r.reason == reason) {
        ++r.count;
        return;
      }
    }
    counts_.push_back({reason, 1});
  }
  bool empty() const { return counts_.empty(); }
  std::vector<ReasonCount> Sorted() const {
    std::vector<ReasonCount> sorted = counts_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ReasonCount& a, const ReasonCount& b) {
                       return a.count > b.count;
                     });
    return sorted;
  }

 private:
  std::vector<ReasonCount> counts_;
};

void CountVeto(std::vector<VetoCount>& vetoes, const HistoryEvent& e) {
  const std::string& text = e.line ? e.line_text : e.filter;
  for (VetoCount& v : vetoes) {
    if (v.program == e.program && v.config == e.config && v.line == e.line &&
        v.line_text == text) {
      ++v.count;
      return;
    }
  }
  vetoes.push_back({e.program, e.config, e.line, text, 1});
}

// The stretch being followed: open from the first run the gate let
// through until a sleep, a skip, a new boot or the end of the period.
struct OpenStretch {
  std::uint64_t start = 0;
  std::size_t runs = 0;
  Tally why;
};

class StretchFinder {
 public:
  void Pass(std::uint64_t at) {
    if (!open_) open_ = OpenStretch{at, 0, {}};
  }
  void Run(const HistoryEvent& run) {
    if (!open_) return;
    ++open_->runs;
    if (run.outcome == "accepted") {
      Close(run.usec);
    } else {
      open_->why.Add(AwakeReason(run));
    }
  }
  // Ends the stretch at `at`: the machine slept, was busy, or restarted.
  void Close(std::uint64_t at) {
    if (!open_) return;
    // A stretch in which every run ended in sleep is no puzzle.
    if (!open_->why.empty() && at >= open_->start &&
        (!longest_ || at - open_->start > longest_->end - longest_->start)) {
      longest_ =
          AwakeStretch{open_->start, at, open_->runs, open_->why.Sorted()};
    }
    open_.reset();
  }
  std::optional<AwakeStretch> longest() const { return longest_; }

 private:
  std::optional<OpenStretch> open_;
  std::optional<AwakeStretch> longest_;
};

}  // namespace

std::string SkipReason(const HistoryEvent& gate) {
  if (gate.kind != EventKind::kGate || gate.gate == "idle") return {};
  if (gate.gate == "busy") {
    return gate.in_use.empty() ? "in use" : gate.in_use;
  }
  if (gate.gate == "not-yet") {
    return gate.wanted_usec
               ? "not idle for " + idle::FormatDuration(*gate.wanted_usec) +
                     " yet"
               : "not idle long enough yet";
  }
  return "logind could not be asked";
}

std::string AwakeReason(const HistoryEvent& run) {
  if (run.kind != EventKind::kRun) return {};
  if (run.outcome == "kept-awake") {
    std::string text = run.program;
    if (run.line) {
      text += ", line " + std::to_string(*run.line) + " of " + run.config +
              ": " + run.line_text;
    } else if (!run.filter.empty()) {
      text += ", filter " + run.filter;
    }
    return text;
  }
  if (run.outcome == "refused" || run.outcome == "failed") {
    std::string text =
        "the request " +
        std::string(run.outcome == "refused" ? "was refused" : "failed");
    if (!run.answer.empty()) text += ": " + run.answer;
    return text;
  }
  if (run.outcome == "unreadable-config") {
    return "the configuration could not be read";
  }
  return "made no request";
}

History BuildHistory(std::vector<HistoryEvent> events, std::uint64_t since,
                     std::uint64_t until, const SystemRecords& records,
                     bool windows) {
  History h;
  h.since = since;
  h.until = until;
  h.windows = windows;
  h.records = records;
  h.records.entries.clear();
  if (records.oldest_usec > since) {
    h.notes.push_back({GapKind::kOlderThanRecords, records.oldest_usec, 0});
  }
  std::erase_if(events, [&](const HistoryEvent& e) {
    return e.usec < since || e.usec > until;
  });
  std::stable_sort(events.begin(), events.end(),
                   [](const HistoryEvent& a, const HistoryEvent& b) {
                     return a.usec < b.usec;
                   });

  Tally skips;
  StretchFinder stretch;
  std::optional<std::size_t> open_sleep;  // index into h.sleeps
  const HistoryEvent* previous = nullptr;
  auto end_sleep_unwoken = [&] {
    if (open_sleep) {
      h.notes.push_back({GapKind::kNoWake, h.sleeps[*open_sleep].start, 0});
      open_sleep.reset();
    }
  };
  for (const HistoryEvent& e : events) {
    if (previous && !e.boot.empty() && !previous->boot.empty() &&
        e.boot != previous->boot) {
      h.notes.push_back({GapKind::kNewBoot, e.usec, previous->usec});
      end_sleep_unwoken();
      stretch.Close(previous->usec);
    }
    previous = &e;
    switch (e.kind) {
      case EventKind::kServiceStart:
        ++h.service_starts;
        break;
      case EventKind::kGate:
        if (e.gate == "idle") {
          ++h.gate_passes;
          stretch.Pass(e.usec);
        } else {
          ++h.gate_skips;
          skips.Add(SkipReason(e));
          stretch.Close(e.usec);
        }
        break;
      case EventKind::kRun:
        stretch.Run(e);
        if (e.outcome == "kept-awake") CountVeto(h.vetoes, e);
        if (e.outcome == "accepted" || e.outcome == "refused" ||
            e.outcome == "failed") {
          h.requests.push_back(
              {e.usec, "velmora", e.hibernate, e.outcome, e.answer});
        }
        break;
      case EventKind::kRequest:
        h.requests.push_back({e.usec, e.caller, e.hibernate, "", ""});
        break;
      case EventKind::kSleep:
        end_sleep_unwoken();
        stretch.Close(e.usec);
        h.sleeps.push_back({e.usec, std::nullopt, e.state, ""});
        open_sleep = h.sleeps.size() - 1;
        break;
      case EventKind::kWake:
        if (open_sleep) {
          h.sleeps[*open_sleep].end = e.usec;
          h.sleeps[*open_sleep].wake_source = e.wake_source;
          open_sleep.reset();
        } else {
          h.notes.push_back({GapKind::kNoSleep, e.usec, 0});
        }
        break;
    }
  }
  // A sleep still open at the end may simply go on: no note for it. A
  // stretch still open is known to have lasted until the last entry.
  if (previous) stretch.Close(previous->usec);
  h.longest_awake = stretch.longest();
  h.skips = skips.Sorted();
  std::stable_sort(
      h.vetoes.begin(), h.vetoes.end(),
      [](const VetoCount& a, const VetoCount& b) { return a.count > b.count; });
  std::stable_sort(
      h.notes.begin(), h.notes.end(),
      [](const HistoryNote& a, const HistoryNote& b) { return a.at < b.at; });
  h.timeline = std::move(events);
  return h;
}

History HistoryFromRecords(const SystemRecords& records, std::uint64_t since,
                           std::uint64_t until, bool windows,
                           const std::string& unit) {
  return BuildHistory(windows ? EventLogEvents(records.entries, unit)
                              : JournalEvents(records.entries, unit),
                      since, until, records, windows);
}

}  // namespace velmora::check
