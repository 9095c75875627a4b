// velmora-setup.dll: the MSI's custom actions for Velmora's task. A DLL
// rather than a program, since only a DLL has the installation's session:
// what it writes with MsiProcessMessage reaches the verbose log (msiexec
// /l*v), where an EXE custom action's output never does.
//
//   VelmoraPlanTask    immediate: reads the properties, logs the plan and
//                      hands it to the three below (CustomActionData)
//   VelmoraApplyTask   deferred, as SYSTEM: does it (task_setup.h)
//   VelmoraRestoreTask rollback: puts the task back as it was
//   VelmoraForgetTask  commit: forgets the copy kept for the rollback
#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
// clang-format on

#include <cstdio>
#include <string>

#include "platform/text_codec.h"
#include "platform/win32/win32_setup_host.h"
#include "setup/task_plan.h"
#include "setup/task_setup.h"

namespace {

using velmora::setup::TaskPlan;
using velmora::win32::Win32SetupHost;

// Tells one installation's saved copy of the task from another's: the time
// and the process, which no two installations share.
std::u16string RunName() {
  ::FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%08lx%08lx-%lx",
                static_cast<unsigned long>(now.dwHighDateTime),
                static_cast<unsigned long>(now.dwLowDateTime),
                static_cast<unsigned long>(::GetCurrentProcessId()));
  return velmora::DecodeUtf8(text);
}

std::string Words(velmora::setup::Choice choice) {
  return choice == velmora::setup::Choice::kYes  ? "yes"
         : choice == velmora::setup::Choice::kNo ? "no"
                                                 : "not known";
}

}  // namespace

extern "C" __declspec(dllexport) UINT
    __stdcall VelmoraPlanTask(MSIHANDLE session) {
  Win32SetupHost host(session);
  velmora::setup::SetupProperties properties;
  properties.install_dir = host.Property(u"INSTALLDIR");
  properties.hibernate = host.Property(u"HIBERNATE");
  properties.no_task = host.Property(u"NOTASK");
  properties.last_hibernate = host.Property(u"VELMORA_LAST_HIBERNATE");
  properties.last_no_task = host.Property(u"VELMORA_LAST_NOTASK");
  properties.installed = host.Property(u"Installed");
  properties.upgrading = host.Property(u"WIX_UPGRADE_DETECTED");
  properties.remove = host.Property(u"REMOVE");
  properties.removed_by = host.Property(u"UPGRADINGPRODUCTCODE");
  const TaskPlan plan = velmora::setup::PlanTask(properties, RunName());
  host.Log("Velmora: the task's plan: " +
           velmora::EncodeUtf8(velmora::setup::EncodePlan(plan)) + " (" +
           plan.reason + "; HIBERNATE given: " + Words(plan.hibernate) +
           ", remembered: " + Words(plan.last_hibernate) + ")");
  // The deferred actions read their property of their own name.
  if (!host.SetProperty(u"VelmoraApplyTask",
                        velmora::setup::EncodePlan(plan)) ||
      !host.SetProperty(u"VelmoraRestoreTask", plan.run) ||
      !host.SetProperty(u"VelmoraForgetTask", plan.run)) {
    host.Log("Velmora: Windows Installer refused the task's plan");
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT
    __stdcall VelmoraApplyTask(MSIHANDLE session) {
  Win32SetupHost host(session);
  const std::u16string data = host.Property(u"CustomActionData");
  const auto plan = velmora::setup::DecodePlan(data);
  if (!plan) {
    host.Log("Velmora: the task's plan could not be read: " +
             velmora::EncodeUtf8(data));
    return ERROR_INSTALL_FAILURE;
  }
  return velmora::setup::ApplyTaskPlan(*plan, host) ? ERROR_SUCCESS
                                                    : ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT
    __stdcall VelmoraRestoreTask(MSIHANDLE session) {
  Win32SetupHost host(session);
  velmora::setup::RestoreTask(host.Property(u"CustomActionData"), host);
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT
    __stdcall VelmoraForgetTask(MSIHANDLE session) {
  Win32SetupHost host(session);
  velmora::setup::ForgetSavedTask(host.Property(u"CustomActionData"), host);
  return ERROR_SUCCESS;
}
