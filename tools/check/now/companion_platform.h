// The platform velmora-check hands to Velmora's own functions: the real
// provider, except that no power request can get through.
#ifndef VELMORA_TOOLS_CHECK_NOW_COMPANION_PLATFORM_H_
#define VELMORA_TOOLS_CHECK_NOW_COMPANION_PLATFORM_H_

#include "platform/platform_wrapper.h"

namespace velmora::check {

class CompanionPlatform : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;

  // How many times something asked for sleep or hibernation (always refused).
  int refused_suspend_requests() const { return refused_suspend_requests_; }

  // The companion explains; it never suspends the machine.
  BOOL SetSuspendState(BOOL /*hibernate*/, BOOL /*force*/,
                       BOOL /*wakeup_events_disabled*/) override {
    ++refused_suspend_requests_;
    return 0;
  }

 private:
  int refused_suspend_requests_ = 0;
};

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_COMPANION_PLATFORM_H_
