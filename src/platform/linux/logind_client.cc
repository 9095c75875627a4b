#include "platform/linux/logind_client.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>

namespace velmora::logind {
namespace {

// logind's flag for SuspendWithFlags/HibernateWithFlags: block inhibitor
// locks hold even against root.
constexpr std::uint64_t kRootCheckInhibitors = 1;
constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

// Owns a bus connection; flushes and closes it on every path.
struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using UniqueBus = std::unique_ptr<sd_bus, BusCloser>;

// An sd_bus_error that is freed on every path.
class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  bool Is(const char* name) const {
    return sd_bus_error_has_name(&error_, name) != 0;
  }
  void Clear() { sd_bus_error_free(&error_); }
  const char* name() const { return error_.name ? error_.name : ""; }
  const char* message() const { return error_.message ? error_.message : ""; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

}  // namespace

RequestOutcome RequestSuspend(bool hibernate, bool respect_inhibitors) {
  RequestOutcome outcome;
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return outcome;
  UniqueBus bus(raw);
  const std::uint64_t flags = respect_inhibitors ? kRootCheckInhibitors : 0;
  BusError error;
  outcome.method = hibernate ? "HibernateWithFlags" : "SuspendWithFlags";
  int r = sd_bus_call_method(bus.get(), kService, kPath, kManager,
                             outcome.method.c_str(), error.get(),
                             /*reply=*/nullptr, "t", flags);
  if (r < 0 && error.Is(SD_BUS_ERROR_UNKNOWN_METHOD)) {
    // logind before version 246 knows only the older methods.
    error.Clear();
    outcome.method = hibernate ? "Hibernate" : "Suspend";
    r = sd_bus_call_method(bus.get(), kService, kPath, kManager,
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
