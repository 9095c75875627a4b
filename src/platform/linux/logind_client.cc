#include "platform/linux/logind_client.h"

#include <cstdint>

#include "platform/linux/sd_bus_library.h"

namespace velmora::logind {
namespace {

using sdbus::BusError;
using sdbus::LoadSdBus;
using sdbus::SdBus;
using sdbus::UniqueBus;

// logind's flag for SuspendWithFlags/HibernateWithFlags: block inhibitor
// locks hold even against root.
constexpr std::uint64_t kRootCheckInhibitors = 1;

}  // namespace

RequestOutcome RequestSuspend(bool hibernate, bool respect_inhibitors) {
  RequestOutcome outcome;
  const SdBus* sd = LoadSdBus();
  if (sd == nullptr) return outcome;
  sd_bus* raw = nullptr;
  if (sd->open_system(&raw) < 0) return outcome;
  UniqueBus bus(*sd, raw);
  const std::uint64_t flags = respect_inhibitors ? kRootCheckInhibitors : 0;
  BusError error(*sd);
  outcome.method = hibernate ? "HibernateWithFlags" : "SuspendWithFlags";
  int r = sd->call_method(bus.get(), kService, kPath, kManager,
                          outcome.method.c_str(), error.get(),
                          /*reply=*/nullptr, "t", flags);
  if (r < 0 && error.Is(SD_BUS_ERROR_UNKNOWN_METHOD)) {
    // logind before version 246 knows only the older methods.
    error.Clear();
    outcome.method = hibernate ? "Hibernate" : "Suspend";
    r = sd->call_method(bus.get(), kService, kPath, kManager,
                        outcome.method.c_str(), error.get(),
                        /*reply=*/nullptr, "b", /*interactive=*/0);
  }
  outcome.accepted = r >= 0;
  if (!outcome.accepted) {
    outcome.error = error.name();
    outcome.message = error.message();
  }
  return outcome;
}

}  // namespace velmora::logind
