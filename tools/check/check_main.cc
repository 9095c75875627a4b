#include "tools/check/check_main.h"

#include "tools/check/check_options.h"
#include "tools/check/history/main.h"
#include "tools/check/now/gather_report.h"
#include "tools/check/now/render/format.h"

namespace velmora::check {

int CheckMain(Platform& platform, SystemFacts& facts,
              const CheckProgram& program, const std::vector<WideString>& args,
              std::string& out, std::string& err) {
  CheckOptions options;
  std::string error;
  if (!ParseCheckOptions(args, &options, &error)) {
    err += program.name + ": " + error + "\nTry '" + program.name +
           " --help' for more information.\n";
    return kExitUsage;
  }
  if (options.help) {
    out += UsageText(program.name);
    return kExitRequest;
  }
  if (options.version) {
    out += program.name + " " + program.version + "\n";
    return kExitRequest;
  }

  if (options.history) {
    const HistoryRequest request{options.since, options.until, options.json};
    return HistoryMain(facts, program, request, out, err);
  }

  CheckRequest request;
  request.config = options.config;
  if (request.config && program.config_path) {
    request.config = program.config_path(*request.config);
  }
  request.paths = options.paths;
  request.all = options.all;
  request.velmora_name = program.velmora_name;
  request.service_privileged = program.service_privileged;
  request.style = program.posix_paths ? PathStyle::kPosix : PathStyle::kWindows;
  request.timer_unit = program.timer_unit;
  request.service_unit = program.service_unit;
  request.task_name = program.task_name;
  if (program.velmora_arguments) {
    request.arguments = program.velmora_arguments(options.velmora_arguments);
  }

  const CheckReport report = GatherReport(platform, facts, request);
  out +=
      options.json ? FormatJson(report) : FormatText(report, options.verbose);
  return report.verdict.exit_code;
}

}  // namespace velmora::check
