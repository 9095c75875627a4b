// Reading one property of an object on the system bus, for the companion's
// questions to logind and systemd; velmora itself only sends its request
// (logind_client.h).
#ifndef VELMORA_PLATFORM_LINUX_FACTS_BUS_PROPERTIES_H_
#define VELMORA_PLATFORM_LINUX_FACTS_BUS_PROPERTIES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/sd_bus_library.h"

namespace velmora::sdbus {

// Each returns false, leaving `value` unchanged, when the property cannot
// be read; `error` (when given) then holds the bus's error.

struct Object {
  const char* service;
  const char* path;
  const char* interface;
};

bool GetString(const SdBus& sd, sd_bus* bus, const Object& object,
               const char* name, std::string* value, BusError* error = nullptr);
bool GetStrings(const SdBus& sd, sd_bus* bus, const Object& object,
                const char* name, std::vector<std::string>* value);
// A property of D-Bus type `type` ('b' into an int, 't' into a uint64_t).
template <typename T>
bool GetTrivial(const SdBus& sd, sd_bus* bus, const Object& object,
                const char* name, char type, T* value,
                BusError* error = nullptr) {
  BusError own(sd);
  BusError& e = error ? *error : own;
  return sd.get_property_trivial(bus, object.service, object.path,
                                 object.interface, name, e.get(), type,
                                 value) >= 0;
}

// The microseconds of CLOCK_REALTIME now, the clock of the times logind and
// systemd give.
std::uint64_t RealtimeNow();

}  // namespace velmora::sdbus

#endif  // VELMORA_PLATFORM_LINUX_FACTS_BUS_PROPERTIES_H_
