// Reports gathered over a fake platform, for the renderers' tests.
#ifndef VELMORA_TESTS_CHECK_NOW_RENDER_REPORT_FIXTURE_H_
#define VELMORA_TESTS_CHECK_NOW_RENDER_REPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tools/check/now/gather_report.h"

namespace velmora::check {

// The companion installed as C:\Velmora\velmora-check beside "velmora".
class ReportFixture : public ::testing::Test {
 protected:
  ReportFixture() { platform_.module_path = u"C:\\Velmora\\velmora-check"; }

  CheckReport Gather(std::string config, std::vector<WideString> running,
                     bool all = false, WideString arguments = u"") {
    return GatherOn(platform_, std::move(config), std::move(running), all,
                    std::move(arguments));
  }
  static CheckReport GatherOn(FakePlatform& platform, std::string config,
                              std::vector<WideString> running, bool all,
                              WideString arguments) {
    platform.files[u"C:\\Velmora\\Velmora.ini"].bytes = std::move(config);
    DWORD id = 0;
    for (const WideString& path : running) {
      platform.processes.push_back({id += 4, path});
    }
    CheckRequest request;
    request.all = all;
    request.arguments = std::move(arguments);
    return GatherReport(platform, platform, request);
  }

  FakePlatform platform_;
};

}  // namespace velmora::check

#endif  // VELMORA_TESTS_CHECK_NOW_RENDER_REPORT_FIXTURE_H_
