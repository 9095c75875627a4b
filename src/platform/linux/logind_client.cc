#include "platform/linux/logind_client.h"

#include <dlfcn.h>
// Only for the types and constants: the functions are resolved at run time.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/linux/linux_formats.h"

namespace velmora::logind {
namespace {

// logind's flag for SuspendWithFlags/HibernateWithFlags: block inhibitor
// locks hold even against root.
constexpr std::uint64_t kRootCheckInhibitors = 1;
constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

// The sd-bus functions the request and velmora-check's questions use.
// libsystemd, and with it libgcrypt, liblzma, libzstd, liblz4 and libcap, is
// loaded only when a request is actually made: most runs end in a veto and
// never need it, and loading it cost more than the rest of such a run.
struct SdBus {
  decltype(&sd_bus_open_system) open_system;
  decltype(&sd_bus_call_method) call_method;
  decltype(&sd_bus_flush_close_unref) flush_close_unref;
  decltype(&sd_bus_error_free) error_free;
  decltype(&sd_bus_error_has_name) error_has_name;
  decltype(&sd_bus_message_unref) message_unref;
  decltype(&sd_bus_message_read) message_read;
  decltype(&sd_bus_message_enter_container) enter_container;
  decltype(&sd_bus_message_exit_container) exit_container;
};

// The functions from libsystemd.so.0, loaded on first use and kept for the
// rest of the process; null when the library or one of them is missing,
// which the request treats like a machine without a system bus.
const SdBus* LoadSdBus() {
  static const SdBus* const loaded = []() -> const SdBus* {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static SdBus bus;
    auto resolve = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          ::dlsym(library, name));
      return function != nullptr;
    };
    if (!resolve(bus.open_system, "sd_bus_open_system") ||
        !resolve(bus.call_method, "sd_bus_call_method") ||
        !resolve(bus.flush_close_unref, "sd_bus_flush_close_unref") ||
        !resolve(bus.error_free, "sd_bus_error_free") ||
        !resolve(bus.error_has_name, "sd_bus_error_has_name") ||
        !resolve(bus.message_unref, "sd_bus_message_unref") ||
        !resolve(bus.message_read, "sd_bus_message_read") ||
        !resolve(bus.enter_container, "sd_bus_message_enter_container") ||
        !resolve(bus.exit_container, "sd_bus_message_exit_container")) {
      ::dlclose(library);
      return nullptr;
    }
    return &bus;
  }();
  return loaded;
}

// Owns a bus connection; flushes and closes it on every path.
class UniqueBus {
 public:
  UniqueBus(const SdBus& sd, sd_bus* bus) : sd_(sd), bus_(bus) {}
  UniqueBus(const UniqueBus&) = delete;
  UniqueBus& operator=(const UniqueBus&) = delete;
  ~UniqueBus() { sd_.flush_close_unref(bus_); }
  sd_bus* get() const { return bus_; }

 private:
  const SdBus& sd_;
  sd_bus* bus_;
};

// An sd_bus_error that is freed on every path.
class BusError {
 public:
  explicit BusError(const SdBus& sd) : sd_(sd) {}
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_.error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  bool Is(const char* name) const {
    return sd_.error_has_name(&error_, name) != 0;
  }
  void Clear() { sd_.error_free(&error_); }
  const char* name() const { return error_.name ? error_.name : ""; }
  const char* message() const { return error_.message ? error_.message : ""; }

 private:
  const SdBus& sd_;
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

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

namespace {

// A reply message that is released on every path.
class UniqueMessage {
 public:
  UniqueMessage(const SdBus& sd, sd_bus_message* message)
      : sd_(sd), message_(message) {}
  UniqueMessage(const UniqueMessage&) = delete;
  UniqueMessage& operator=(const UniqueMessage&) = delete;
  ~UniqueMessage() { sd_.message_unref(message_); }
  sd_bus_message* get() const { return message_; }

 private:
  const SdBus& sd_;
  sd_bus_message* message_;
};

// Calls a Can* method; kUnknown when the call or its reply fails.
PowerAnswer AskCan(const SdBus& sd, sd_bus* bus, const char* method,
                   BusError& error) {
  sd_bus_message* raw = nullptr;
  if (sd.call_method(bus, kService, kPath, kManager, method, error.get(), &raw,
                     "") < 0) {
    return PowerAnswer::kUnknown;
  }
  UniqueMessage reply(sd, raw);
  const char* answer = nullptr;
  if (sd.message_read(reply.get(), "s", &answer) < 0 || !answer) {
    return PowerAnswer::kUnknown;
  }
  return linux_formats::PowerAnswerFromLogind(answer);
}

bool ListInhibitors(const SdBus& sd, sd_bus* bus,
                    std::vector<InhibitorLock>* locks) {
  BusError error(sd);
  sd_bus_message* raw = nullptr;
  if (sd.call_method(bus, kService, kPath, kManager, "ListInhibitors",
                     error.get(), &raw, "") < 0) {
    return false;
  }
  UniqueMessage reply(sd, raw);
  if (sd.enter_container(reply.get(), 'a', "(ssssuu)") < 0) return false;
  for (;;) {
    const char *what, *who, *why, *mode;
    std::uint32_t uid, pid;
    const int r = sd.message_read(reply.get(), "(ssssuu)", &what, &who, &why,
                                  &mode, &uid, &pid);
    if (r < 0) return false;
    if (r == 0) break;
    locks->push_back({what, who, why, mode, uid, pid});
  }
  return sd.exit_container(reply.get()) >= 0;
}

}  // namespace

PowerStatus QueryPowerStatus() {
  PowerStatus status;
  const SdBus* sd = LoadSdBus();
  sd_bus* raw = nullptr;
  if (sd == nullptr || sd->open_system(&raw) < 0) {
    status.problem = "no system bus";
    return status;
  }
  UniqueBus bus(*sd, raw);
  BusError error(*sd);
  status.can_sleep = AskCan(*sd, bus.get(), "CanSuspend", error);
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
  status.can_hibernate = AskCan(*sd, bus.get(), "CanHibernate", error);
  status.locks_listed = ListInhibitors(*sd, bus.get(), &status.locks);
  return status;
}

}  // namespace velmora::logind
