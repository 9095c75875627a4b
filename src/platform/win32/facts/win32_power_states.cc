#include "platform/win32/facts/win32_power_states.h"

#include <windows.h>
// clang-format off
#include <powrprof.h>
// clang-format on

#include <cstdint>

#include "platform/win32/facts/windows_time.h"
#include "platform/win32/system_library.h"

namespace velmora::win32 {

void ReadPowerStates(PowerStates* states) {
  *states = PowerStates{};
  states->now_usec = NowMicroseconds();
  const SystemLibrary powrprof(L"powrprof.dll");
  using CapabilitiesFn = ::BOOLEAN WINAPI(PSYSTEM_POWER_CAPABILITIES);
  using InformationFn = ::LONG WINAPI(::POWER_INFORMATION_LEVEL, ::PVOID,
                                      ::ULONG, ::PVOID, ::ULONG);
  const auto capabilities_of =
      powrprof.Find<CapabilitiesFn>("GetPwrCapabilities");
  SYSTEM_POWER_CAPABILITIES capabilities{};
  if (capabilities_of == nullptr || !capabilities_of(&capabilities)) {
    states->problem = powrprof.loaded()
                          ? "Windows did not say which power states it has"
                          : "powrprof.dll could not be loaded";
    return;
  }
  states->reached = true;
  states->s1 = capabilities.SystemS1;
  states->s2 = capabilities.SystemS2;
  states->s3 = capabilities.SystemS3;
  states->s4 = capabilities.SystemS4;
  states->hiber_file = capabilities.HiberFilePresent;
  // AoAc (Modern Standby) is the third byte after FastSystemS4 in the
  // structure of Windows 8 and later, which this header still calls spare.
  states->modern_standby = capabilities.spare2[2] != 0;
  const auto information =
      powrprof.Find<InformationFn>("CallNtPowerInformation");
  ::ULONGLONG slept = 0, woke = 0;
  if (information == nullptr ||
      information(LastSleepTime, nullptr, 0, &slept, sizeof slept) != 0 ||
      information(LastWakeTime, nullptr, 0, &woke, sizeof woke) != 0) {
    return;
  }
  // Both are interrupt times (100 ns since Windows started, sleep
  // included), like the tick count, which counts milliseconds.
  const std::uint64_t now_ticks = ::GetTickCount64() * 10000ULL;
  auto at = [&](::ULONGLONG ticks) -> std::uint64_t {
    if (ticks == 0 || ticks > now_ticks) return 0;
    return states->now_usec - (now_ticks - ticks) / 10;
  };
  states->times_known = true;
  states->last_sleep_usec = at(slept);
  states->last_wake_usec = at(woke);
}

}  // namespace velmora::win32
