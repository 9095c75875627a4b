#include "tools/check/now/render/format.h"

#include "tools/check/now/render/config_section.h"
#include "tools/check/now/render/decision_section.h"
#include "tools/check/now/render/scan_section.h"
#include "tools/check/now/render/schedule_section.h"
#include "tools/check/now/render/system_section.h"
#include "tools/check/shared/json_writer.h"

namespace velmora::check {
namespace {

// A section of the report, in both formats. Its text appends its lines,
// set apart from the section before by a blank line, or nothing when it has
// nothing to say; its JSON writes its members, each a key and its value.
struct Section {
  void (*text)(const CheckReport& report, bool verbose, std::string& out);
  void (*json)(JsonWriter& json, const CheckReport& report);
};

// In the order they are printed and written.
constexpr Section kSections[] = {
    {render::ConfigText, render::ConfigJson},
    {render::ScanText, render::ScanJson},
    {render::ScheduleText, render::ScheduleJson},
    {render::DecisionText, render::DecisionJson},
    {render::SystemText, render::SystemJson},
};

}  // namespace

std::string FormatText(const CheckReport& report, bool verbose) {
  std::string out;
  for (const Section& section : kSections) section.text(report, verbose, out);
  return out;
}

std::string FormatJson(const CheckReport& report) {
  JsonWriter json;
  json.BeginObject();
  for (const Section& section : kSections) section.json(json, report);
  json.EndObject();
  return json.Take();
}

}  // namespace velmora::check
