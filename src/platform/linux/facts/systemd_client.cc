#include "platform/linux/facts/systemd_client.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/linux/facts/bus_properties.h"
#include "platform/linux/facts/clocks.h"
#include "platform/linux/facts/fact_formats.h"
#include "platform/linux/sd_bus_library.h"

namespace velmora::systemd {
namespace {

using sdbus::BusError;
using sdbus::GetString;
using sdbus::SdBus;
using sdbus::UniqueMessage;

constexpr char kService[] = "org.freedesktop.systemd1";
constexpr char kPath[] = "/org/freedesktop/systemd1";
constexpr char kManager[] = "org.freedesktop.systemd1.Manager";
constexpr char kUnit[] = "org.freedesktop.systemd1.Unit";
constexpr char kTimer[] = "org.freedesktop.systemd1.Timer";
constexpr char kServiceUnit[] = "org.freedesktop.systemd1.Service";

// The object path of unit `name`, its file loaded if it was not (LoadUnit,
// which any user may call); nothing when systemd refuses or has no such
// unit. `error` holds systemd's error.
std::optional<std::string> LoadUnit(const SdBus& sd, sd_bus* bus,
                                    const std::string& name, BusError& error) {
  sd_bus_message* raw = nullptr;
  if (sd.call_method(bus, kService, kPath, kManager, "LoadUnit", error.get(),
                     &raw, "s", name.c_str()) < 0) {
    return std::nullopt;
  }
  UniqueMessage reply(sd, raw);
  const char* path = nullptr;
  if (sd.message_read(reply.get(), "o", &path) < 0 || path == nullptr) {
    return std::nullopt;
  }
  return std::string(path);
}

// Whether the unit at `path` has a unit file (LoadState neither
// "not-found" nor unreadable).
bool Found(const SdBus& sd, sd_bus* bus, const std::string& path) {
  std::string state;
  return GetString(sd, bus, {kService, path.c_str(), kUnit}, "LoadState",
                   &state) &&
         state != "not-found" && state != "error" && !state.empty();
}

// A time property, 0 for "never" whichever way systemd writes it.
std::uint64_t Time(const SdBus& sd, sd_bus* bus, const sdbus::Object& object,
                   const char* name) {
  std::uint64_t usec = 0;
  sdbus::GetTrivial(sd, bus, object, name, 't', &usec);
  return usec == std::numeric_limits<std::uint64_t>::max() ? 0 : usec;
}

// The user id of the user name (or number) `user`; root for none.
std::optional<std::uint32_t> UserId(const std::string& user) {
  if (user.empty()) return 0;
  std::vector<char> buffer(16384);
  struct passwd entry, *found = nullptr;
  if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(),
                   &found) == 0 &&
      found != nullptr) {
    return found->pw_uid;
  }
  if (user.find_first_not_of("0123456789") == std::string::npos &&
      user.size() < 10) {
    return static_cast<std::uint32_t>(std::stoul(user));
  }
  return std::nullopt;
}

void ReadTimer(const SdBus& sd, sd_bus* bus, const std::string& path,
               ScheduleStatus& status) {
  status.timer_found = Found(sd, bus, path);
  if (!status.timer_found) return;
  const sdbus::Object unit{kService, path.c_str(), kUnit};
  GetString(sd, bus, unit, "UnitFileState", &status.timer_file_state);
  GetString(sd, bus, unit, "ActiveState", &status.timer_active_state);
  const sdbus::Object timer{kService, path.c_str(), kTimer};
  status.last_trigger_usec = Time(sd, bus, timer, "LastTriggerUSec");
  status.next_elapse_usec = Time(sd, bus, timer, "NextElapseUSecRealtime");
}

void ReadService(const SdBus& sd, sd_bus* bus, const std::string& path,
                 ScheduleStatus& status) {
  status.service_found = Found(sd, bus, path);
  if (!status.service_found) return;
  const sdbus::Object service{kService, path.c_str(), kServiceUnit};
  sdbus::GetStrings(sd, bus, service, "Environment",
                    &status.service_environment);
  if (GetString(sd, bus, service, "User", &status.service_user)) {
    status.service_uid = UserId(status.service_user);
  }
}

// Whether LoadUnit failed because systemd is not there to answer.
bool NoSystemd(const BusError& error) {
  return error.Is(SD_BUS_ERROR_SERVICE_UNKNOWN) ||
         error.Is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) || error.name()[0] == '\0';
}

// The last wake the sleep hook recorded at `path`, on CLOCK_MONOTONIC as
// placed from `now` (clocks.h); 0 when there is no record (no sleep since
// boot: /run starts empty). False, with `problem` set, for a record that
// exists but cannot be read or does not parse: the gate must not guess
// then.
bool ReadWakeRecord(const std::string& path, const clocks::Reading& now,
                    std::uint64_t* woke, std::string* problem) {
  *woke = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) return true;
  char text[64];
  ssize_t got = -1;
  int error = errno;
  if (fd >= 0) {
    got = ::read(fd, text, sizeof text);
    error = errno;
    ::close(fd);
  }
  if (got < 0) {
    *problem = "cannot read " + path + ": " + std::strerror(error);
    return false;
  }
  const auto boottime = fact_formats::ParseWakeRecord(
      std::string_view(text, static_cast<std::size_t>(got)));
  if (!boottime) {
    *problem = "no wake time in " + path;
    return false;
  }
  *woke = clocks::MonotonicOfBoottime(*boottime, now);
  return true;
}

}  // namespace

ScheduleStatus QueryScheduleStatus(const std::string& timer,
                                   const std::string& service) {
  ScheduleStatus status;
  const SdBus* sd = sdbus::LoadSdBus();
  sd_bus* raw = nullptr;
  if (sd == nullptr || sd->open_system(&raw) < 0) {
    status.problem = "no system bus";
    return status;
  }
  sdbus::UniqueBus bus(*sd, raw);
  BusError error(*sd);
  const std::optional<std::string> timer_path =
      LoadUnit(*sd, bus.get(), timer, error);
  if (!timer_path && NoSystemd(error)) {
    status.problem = "systemd is not running on the system bus";
    return status;
  }
  status.reached = true;
  status.now_usec = sdbus::RealtimeNow();
  if (timer_path) ReadTimer(*sd, bus.get(), *timer_path, status);
  error.Clear();
  if (const auto path = LoadUnit(*sd, bus.get(), service, error)) {
    ReadService(*sd, bus.get(), *path, status);
  }
  return status;
}

WakeStatus QueryLastWake(const std::string& record) {
  WakeStatus wake;
  const SdBus* sd = sdbus::LoadSdBus();
  sd_bus* raw = nullptr;
  if (sd == nullptr || sd->open_system(&raw) < 0) {
    wake.problem = "no system bus";
    return wake;
  }
  sdbus::UniqueBus bus(*sd, raw);
  BusError error(*sd);
  const std::optional<std::string> path =
      LoadUnit(*sd, bus.get(), "sleep.target", error);
  if (!path && NoSystemd(error)) {
    wake.problem = "systemd is not running on the system bus";
    return wake;
  }
  std::string state = "inactive";
  std::uint64_t inactive_since = 0;
  // No sleep target: this systemd never sleeps.
  if (path) {
    const sdbus::Object unit{kService, path->c_str(), kUnit};
    if (!GetString(*sd, bus.get(), unit, "ActiveState", &state) ||
        !sdbus::GetTrivial(*sd, bus.get(), unit,
                           "InactiveEnterTimestampMonotonic", 't',
                           &inactive_since)) {
      wake.problem = "systemd did not tell the state of sleep.target";
      return wake;
    }
  }
  const clocks::Reading now = clocks::Now();
  std::uint64_t recorded = 0;
  if (!ReadWakeRecord(record, now, &recorded, &wake.problem)) {
    return wake;
  }
  wake.reached = true;
  wake.sleeping = state != "inactive";
  // systemd forgets sleep.target's times once it unloads the unit after
  // the resume; the hook's record stays until the next boot. Both are on
  // CLOCK_MONOTONIC now, which no step of the wall clock moves.
  wake.woke_monotonic_usec = std::max(inactive_since, recorded);
  wake.woke_usec = clocks::WallTimeOf(wake.woke_monotonic_usec, now);
  return wake;
}

}  // namespace velmora::systemd
