#include "tools/check/history/main.h"

#include <cstdint>
#include <optional>

#include "tools/check/history/json.h"
#include "tools/check/history/text.h"
#include "tools/check/history/timeline.h"
#include "tools/check/shared/time_text.h"

namespace velmora::check {
namespace {

constexpr std::uint64_t kDay = 24ULL * 3600 * 1000000;

// The time of --since or --until, or its default; nothing, with a usage
// error in `err`, when it cannot be read.
std::optional<std::uint64_t> When(const std::optional<std::string>& text,
                                  std::uint64_t fallback, std::uint64_t now,
                                  const CheckProgram& program,
                                  std::string& err) {
  if (!text) return fallback;
  const auto when = ParseWhen(*text, now, program.zone);
  if (!when) {
    err += program.name + ": not a time: '" + *text +
           "' (try yesterday, today, -12h, \"2026-12-13 22:00\" or "
           "@SECONDS)\n";
  }
  return when;
}

}  // namespace

int HistoryMain(SystemFacts& facts, const CheckProgram& program,
                const HistoryRequest& request, std::string& out,
                std::string& err) {
  const std::uint64_t now = program.now_usec ? program.now_usec() : 0;
  const auto since =
      When(request.since, now > kDay ? now - kDay : 0, now, program, err);
  const auto until = When(request.until, now, now, program, err);
  if (!since || !until) return kExitUsage;
  if (*since > *until) {
    err += program.name + ": the period ends (" +
           FormatWhen(*until, program.zone) + ") before it starts (" +
           FormatWhen(*since, program.zone) + ")\n";
    return kExitUsage;
  }
  const bool windows = !program.history_task.empty();
  const std::string unit =
      windows ? program.history_task : program.service_unit;
  const SystemRecords records =
      facts.ReadSystemRecords(RecordQuery{*since, *until, unit});
  const History history =
      HistoryFromRecords(records, *since, *until, windows, unit);
  out += request.json ? FormatHistoryJson(history, program.zone)
                      : FormatHistoryText(history, program.zone);
  return records.access == RecordAccess::kRead ? kExitRequest : kExitNoRecords;
}

}  // namespace velmora::check
