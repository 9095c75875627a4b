#include "platform/linux/facts/logind_facts.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/facts/bus_properties.h"
#include "platform/linux/facts/clocks.h"
#include "platform/linux/facts/fact_formats.h"
#include "platform/linux/logind_client.h"
#include "platform/linux/sd_bus_library.h"

namespace velmora::logind {
namespace {

using sdbus::BusError;
using sdbus::LoadSdBus;
using sdbus::SdBus;
using sdbus::UniqueBus;
using sdbus::UniqueMessage;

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
  return fact_formats::PowerAnswerFromLogind(answer);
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

namespace {

constexpr char kSession[] = "org.freedesktop.login1.Session";

// The sessions logind lists, each with what it says of its idleness, its
// time placed on the wall clock as it reads at `now`. A property that
// cannot be read stays at its default.
bool ListSessions(const SdBus& sd, sd_bus* bus, const clocks::Reading& now,
                  std::vector<LoginSession>* sessions) {
  BusError error(sd);
  sd_bus_message* raw = nullptr;
  if (sd.call_method(bus, kService, kPath, kManager, "ListSessions",
                     error.get(), &raw, "") < 0) {
    return false;
  }
  UniqueMessage reply(sd, raw);
  std::vector<std::string> paths;
  if (sd.enter_container(reply.get(), 'a', "(susso)") < 0) return false;
  for (;;) {
    const char *id, *user, *seat, *path;
    std::uint32_t uid;
    const int r =
        sd.message_read(reply.get(), "(susso)", &id, &uid, &user, &seat, &path);
    if (r < 0) return false;
    if (r == 0) break;
    LoginSession session;
    session.id = id;
    session.uid = uid;
    session.user = user;
    session.seat = seat;
    sessions->push_back(std::move(session));
    paths.emplace_back(path);
  }
  if (sd.exit_container(reply.get()) < 0) return false;
  for (std::size_t i = 0; i < sessions->size(); ++i) {
    LoginSession& session = (*sessions)[i];
    const sdbus::Object object{kService, paths[i].c_str(), kSession};
    sdbus::GetString(sd, bus, object, "TTY", &session.tty);
    sdbus::GetString(sd, bus, object, "Display", &session.display);
    sdbus::GetString(sd, bus, object, "Type", &session.type);
    sdbus::GetString(sd, bus, object, "Class", &session.kind);
    sdbus::GetString(sd, bus, object, "RemoteHost", &session.remote_host);
    int idle = 0;
    if (sdbus::GetTrivial(sd, bus, object, "IdleHint", 'b', &idle)) {
      session.idle_hint = idle != 0;
    }
    std::uint64_t since = 0;
    if (sdbus::GetTrivial(sd, bus, object, "IdleSinceHintMonotonic", 't',
                          &since)) {
      session.idle_since_usec = clocks::WallTimeOf(since, now);
    }
  }
  return true;
}

// One boolean or 64-bit property of logind's Manager object; false, with
// the reason in `why`, when logind did not answer.
template <typename T>
bool ReadManagerProperty(const SdBus& sd, sd_bus* bus, const char* name,
                         char type, T* value, std::string* why) {
  BusError error(sd);
  if (sdbus::GetTrivial(sd, bus, {kService, kPath, kManager}, name, type, value,
                        &error)) {
    return true;
  }
  *why = std::string("logind did not answer ") + name +
         (error.message()[0] != '\0' ? std::string(": ") + error.message()
                                     : std::string());
  return false;
}

}  // namespace

IdleStatus QueryIdleStatus() {
  IdleStatus status;
  const SdBus* sd = LoadSdBus();
  if (sd == nullptr) {
    status.problem = "no system bus: libsystemd.so.0 cannot be loaded";
    return status;
  }
  sd_bus* raw = nullptr;
  const int r = sd->open_system(&raw);
  UniqueBus bus(*sd, raw);
  if (r < 0) {
    status.problem = std::string("no system bus: ") + std::strerror(-r);
    return status;
  }
  // The monotonic stamp, which a step of the wall clock leaves alone
  // (clocks.h); IdleSinceHint, its realtime twin, would count the step.
  int hint = 0;
  if (!ReadManagerProperty(*sd, bus.get(), "IdleHint", 'b', &hint,
                           &status.problem) ||
      !ReadManagerProperty(*sd, bus.get(), "IdleSinceHintMonotonic", 't',
                           &status.hints.idle_since_monotonic_usec,
                           &status.problem)) {
    return status;
  }
  const clocks::Reading now = clocks::Now();
  status.now_usec = now.realtime;
  status.now_monotonic_usec = now.monotonic;
  status.hints.idle_since_usec =
      clocks::WallTimeOf(status.hints.idle_since_monotonic_usec, now);
  status.hints.idle_hint = hint != 0;
  status.reached = true;
  // What keeps the machine in use matters only while it is.
  if (!status.hints.idle_hint) {
    status.sessions_listed =
        ListSessions(*sd, bus.get(), now, &status.sessions);
    status.locks_listed = ListInhibitors(*sd, bus.get(), &status.locks);
  }
  return status;
}

}  // namespace velmora::logind
