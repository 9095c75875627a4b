#include "tools/check/now/render/section_parts.h"

#include "tools/check/now/render/schedule_words.h"
#include "tools/check/now/verdict.h"
#include "tools/check/shared/plain_words.h"

namespace velmora::check::render {
namespace {

const FilterFact* FilterOnLine(const CheckReport& report, std::size_t line) {
  for (const FilterFact& f : report.filters) {
    if (f.line == line) return &f;
  }
  return nullptr;
}

}  // namespace

bool Windows(const CheckReport& report) {
  return report.style == PathStyle::kWindows;
}

std::string LineText(const CheckReport& report, const Match& match,
                     bool verbose) {
  const FilterFact* f = FilterOnLine(report, match.line);
  std::string text = "line " + Number(match.line) + ": " +
                     (f ? U8(f->text) : Quoted(match.pattern));
  if (verbose) text += " (stored as " + Quoted(match.pattern) + ")";
  return text;
}

void MatchObject(JsonWriter& json, const Match& match) {
  json.BeginObject();
  json.String("path", match.path);
  json.String("filter", match.pattern);
  json.Unsigned("line", match.line);
  json.EndObject();
}

void MatchArray(JsonWriter& json, const std::vector<Match>& matches) {
  json.BeginArray();
  for (const Match& match : matches) MatchObject(json, match);
  json.EndArray();
}

void NameAndOwner(JsonWriter& json, const ProcessFact& p) {
  const ProcessDetails unknown;
  const ProcessDetails& details = p.details ? *p.details : unknown;
  json.StringOrNull("name", !details.name.empty(), details.name);
  json.StringOrNull("owner", !details.owner.empty(), details.owner);
}

void TimeOrNull(JsonWriter& json, const char* key, std::uint64_t usec) {
  json.UnsignedOrNull(key, usec != 0, usec);
}

void LockArray(JsonWriter& json, const char* key,
               const std::vector<InhibitorLock>& locks,
               const ScheduleFacts& schedule) {
  json.BeginArray(key);
  for (const InhibitorLock& lock : locks) {
    json.BeginObject();
    json.Text("what", lock.what);
    json.Text("who", lock.who);
    json.Text("why", lock.why);
    json.Text("mode", lock.mode);
    json.Unsigned("uid", lock.uid);
    json.Unsigned("pid", lock.pid);
    json.Text("effect", NameOf(EffectOf(lock, schedule)));
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace velmora::check::render
