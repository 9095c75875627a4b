// velmora-check's Windows facts of power: the sleep states the machine has,
// and when it last slept and woke. Internal to the Win32 facts; Velmora.exe
// never links them.
#ifndef VELMORA_PLATFORM_WIN32_FACTS_WIN32_POWER_STATES_H_
#define VELMORA_PLATFORM_WIN32_FACTS_WIN32_POWER_STATES_H_

#include "platform/system_facts.h"

namespace velmora::win32 {

// Reads the power states (GetPwrCapabilities) and the last sleep and wake
// (CallNtPowerInformation). `states->reached` is false, with the reason in
// `states->problem`, when Windows did not say.
void ReadPowerStates(PowerStates* states);

}  // namespace velmora::win32

#endif  // VELMORA_PLATFORM_WIN32_FACTS_WIN32_POWER_STATES_H_
