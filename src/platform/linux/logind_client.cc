#include "platform/linux/logind_client.h"

#include "platform/linux/linux_formats.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <vector>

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

namespace {

// A reply message that is released on every path.
struct MessageUnref {
  void operator()(sd_bus_message* message) const {
    sd_bus_message_unref(message);
  }
};
using UniqueMessage = std::unique_ptr<sd_bus_message, MessageUnref>;

// Calls a Can* method; kUnknown when the call or its reply fails.
PowerAnswer AskCan(sd_bus* bus, const char* method, BusError& error) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_call_method(bus, kService, kPath, kManager, method, error.get(),
                         &raw, "") < 0) {
    return PowerAnswer::kUnknown;
  }
  UniqueMessage reply(raw);
  const char* answer = nullptr;
  if (sd_bus_message_read(reply.get(), "s", &answer) < 0 || !answer) {
    return PowerAnswer::kUnknown;
  }
  return linux_formats::PowerAnswerFromLogind(answer);
}

bool ListInhibitors(sd_bus* bus, std::vector<InhibitorLock>* locks) {
  BusError error;
  sd_bus_message* raw = nullptr;
  if (sd_bus_call_method(bus, kService, kPath, kManager, "ListInhibitors",
                         error.get(), &raw, "") < 0) {
    return false;
  }
  UniqueMessage reply(raw);
  if (sd_bus_message_enter_container(reply.get(), 'a', "(ssssuu)") < 0) {
    return false;
  }
  for (;;) {
    const char *what, *who, *why, *mode;
    std::uint32_t uid, pid;
    const int r = sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who,
                                      &why, &mode, &uid, &pid);
    if (r < 0) return false;
    if (r == 0) break;
    locks->push_back({what, who, why, mode, uid, pid});
  }
  return sd_bus_message_exit_container(reply.get()) >= 0;
}

}  // namespace

PowerStatus QueryPowerStatus() {
  PowerStatus status;
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) {
    status.problem = "no system bus";
    return status;
  }
  UniqueBus bus(raw);
  BusError error;
  status.can_sleep = AskCan(bus.get(), "CanSuspend", error);
  if (status.can_sleep == PowerAnswer::kUnknown && error.name()[0] == '\0') {
    status.problem = "no system bus";
    return status;
  }
  if (error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    status.problem = "logind is not running on the system bus";
    return status;
  }
  status.reached = true;
  error.Clear();
  status.can_hibernate = AskCan(bus.get(), "CanHibernate", error);
  status.locks_listed = ListInhibitors(bus.get(), &status.locks);
  return status;
}

}  // namespace velmora::logind
