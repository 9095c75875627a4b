#include "tools/check/history/text.h"

#include <string>

#include "tools/check/history/timeline.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check {
namespace {

// The gate's line without its program's name.
std::string GateText(const HistoryEvent& e) {
  constexpr std::string_view kPrefix = "velmora-idle: ";
  std::string text = e.message;
  if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
  if (e.gate == "idle") return "the idle gate let the run through: " + text;
  return "the idle gate skipped the run: " + text;
}

std::string RecordsName(const History& h) {
  return h.windows ? "the event logs" : "the journal";
}

// What could not be read, or only partly; empty when all was read.
std::string AccessText(const History& h) {
  const SystemRecords& r = h.records;
  const std::string problem = r.problem.empty() ? "" : " (" + r.problem + ")";
  switch (r.access) {
    case RecordAccess::kRead:
      if (!r.partial) return {};
      return h.windows
                 ? "Only some of the event logs could be read" + problem +
                       ": run it as an administrator to read them all.\n"
                 : "This user cannot read the system journal, only its own "
                   "entries: run it with sudo or as a member of "
                   "systemd-journal or adm.\n";
    case RecordAccess::kDenied:
      return h.windows
                 ? "This user cannot read the event logs" + problem +
                       ": run it as an administrator.\n"
                 : "This user cannot read the system journal" + problem +
                       ": run it with sudo or as a member of systemd-journal "
                       "or adm.\n";
    case RecordAccess::kMissing:
      return h.windows ? "The System and Task Scheduler event logs are "
                         "missing or empty here (as under Wine): there is "
                         "no history to tell.\n"
                       : "There is no journal to read here" + problem + ".\n";
    case RecordAccess::kFailed:
      return "Reading " + RecordsName(h) + " failed" + problem + ".\n";
  }
  return {};
}

std::string NoteText(const HistoryNote& n, const TimeZone& zone,
                     const History& h) {
  switch (n.kind) {
    case GapKind::kOlderThanRecords:
      return RecordsName(h) + " keeps no entries before " +
             FormatWhen(n.at, zone);
    case GapKind::kNewBoot:
      return "the machine started again at " + FormatWhen(n.at, zone) +
             " (another boot): nothing was recorded from " +
             FormatWhen(n.before, zone) + " until then";
    case GapKind::kNoWake:
      return "the sleep at " + FormatWhen(n.at, zone) +
             " has no recorded wake (the machine was switched off, or the "
             "records end)";
    case GapKind::kNoSleep:
      return "the wake at " + FormatWhen(n.at, zone) +
             " follows a sleep that is not recorded";
  }
  return {};
}

void Summary(std::string& out, const History& h, const TimeZone& zone) {
  out += "\nSummary:\n";
  out += "  " +
         std::string(h.windows ? "The task ran " : "The service started ") +
         Plural(h.service_starts, "time", "times") + ".\n";
  if (!h.windows) {
    out += "  The idle gate let " + Plural(h.gate_passes, "run", "runs") +
           " through and skipped " + Number(h.gate_skips) +
           (h.skips.empty() ? ".\n" : ":\n");
    for (const ReasonCount& r : h.skips) {
      out += "    " + Number(r.count) + " × " + r.reason + "\n";
    }
    std::size_t kept = 0;
    for (const VetoCount& v : h.vetoes) kept += v.count;
    out += "  A listed program kept the machine awake " +
           Plural(kept, "time", "times") + (kept ? ":\n" : ".\n");
    for (const VetoCount& v : h.vetoes) {
      out += "    " + Number(v.count) + " × " + v.program;
      out += v.line ? ", line " + Number(*v.line) + " of " + v.config + ": " +
                          v.line_text
                    : ", filter " + v.line_text;
      out += "\n";
    }
  }
  out += "  Requests for sleep: " + Number(h.requests.size()) +
         (h.requests.empty() ? ".\n" : "\n");
  for (const Request& r : h.requests) {
    out += "    " + FormatWhen(r.usec, zone) + "  " +
           (r.hibernate ? "hibernation" : "sleep") + " asked by " +
           (r.by == "velmora" ? "Velmora" : r.by);
    if (!r.result.empty()) out += ": " + r.result;
    if (!r.answer.empty()) out += " (" + r.answer + ")";
    out += "\n";
  }
  out += "  Sleeps: " + Number(h.sleeps.size()) +
         (h.sleeps.empty() ? ".\n" : "\n");
  for (const Sleep& s : h.sleeps) {
    out += "    " + FormatWhen(s.start, zone) + "  " +
           (s.state.empty() ? "sleep" : s.state);
    if (s.end) {
      out += " until " + FormatWhen(*s.end, zone) + " (" +
             FormatSpan(*s.end - s.start) + ")";
      out += s.wake_source.empty() ? ", wake source not recorded"
                                   : ", woken by " + s.wake_source;
    } else {
      out += ", no wake recorded";
    }
    out += "\n";
  }
  if (h.windows) {
    out +=
        "  Velmora.exe writes nothing, so why a run made no request is "
        "not recorded on Windows; velmora-check without --history "
        "explains what Velmora would do now.\n";
  } else if (h.longest_awake) {
    const AwakeStretch& a = *h.longest_awake;
    out +=
        "  Longest time idle enough yet awake: " + FormatWhen(a.start, zone) +
        " to " + FormatWhen(a.end, zone) + " (" + FormatSpan(a.end - a.start) +
        "), " + Plural(a.runs, "run", "runs") + " of Velmora:\n";
    for (const ReasonCount& r : a.why) {
      out += "    " + Number(r.count) + " × " + r.reason + "\n";
    }
  } else {
    out +=
        "  The machine was never idle enough for the gate without "
        "sleeping.\n";
  }
}

}  // namespace

std::string EventText(const HistoryEvent& e) {
  switch (e.kind) {
    case EventKind::kServiceStart:
      return "the service started";
    case EventKind::kGate:
      return GateText(e);
    case EventKind::kRun:
      return e.message.empty() ? "velmora: " + e.outcome : e.message;
    case EventKind::kRequest:
      return std::string(e.hibernate ? "hibernation" : "sleep") + " asked by " +
             (e.caller == "velmora" ? "Velmora" : e.caller);
    case EventKind::kSleep:
      return e.state == "hibernate" ? "went into hibernation" : "went to sleep";
    case EventKind::kWake:
      return e.wake_source.empty() ? "woke up" : "woke up: " + e.wake_source;
  }
  return {};
}

std::string FormatHistoryText(const History& h, const TimeZone& zone) {
  std::string out = "History from " + FormatWhen(h.since, zone) + " to " +
                    FormatWhen(h.until, zone) + ", from " + RecordsName(h) +
                    ".\n";
  const std::string access = AccessText(h);
  out += access;
  if (h.records.access != RecordAccess::kRead) return out;
  out += "\nTimeline:\n";
  if (h.timeline.empty()) out += "  (nothing recorded)\n";
  std::string boot = h.timeline.empty() ? "" : h.timeline.front().boot;
  for (const HistoryEvent& e : h.timeline) {
    if (!e.boot.empty() && !boot.empty() && e.boot != boot) {
      out += "  ---- another boot ----\n";
    }
    if (!e.boot.empty()) boot = e.boot;
    out += "  " + FormatWhen(e.usec, zone) + "  " + EventText(e) + "\n";
  }
  Summary(out, h, zone);
  if (!h.notes.empty()) {
    out += "\nGaps in the records:\n";
    for (const HistoryNote& n : h.notes) {
      out += "  " + NoteText(n, zone, h) + ".\n";
    }
  }
  return out;
}

}  // namespace velmora::check
