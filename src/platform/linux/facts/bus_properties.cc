#include "platform/linux/facts/bus_properties.h"

#include <time.h>

#include <cstdlib>

namespace velmora::sdbus {

bool GetString(const SdBus& sd, sd_bus* bus, const Object& object,
               const char* name, std::string* value, BusError* error) {
  BusError own(sd);
  BusError& e = error ? *error : own;
  char* text = nullptr;
  if (sd.get_property_string(bus, object.service, object.path, object.interface,
                             name, e.get(), &text) < 0) {
    return false;
  }
  *value = text ? text : "";
  std::free(text);
  return true;
}

bool GetStrings(const SdBus& sd, sd_bus* bus, const Object& object,
                const char* name, std::vector<std::string>* value) {
  BusError error(sd);
  char** list = nullptr;
  if (sd.get_property_strv(bus, object.service, object.path, object.interface,
                           name, error.get(), &list) < 0) {
    return false;
  }
  value->clear();
  for (char** item = list; item && *item; ++item) {
    value->emplace_back(*item);
    std::free(*item);
  }
  std::free(list);
  return true;
}

std::uint64_t RealtimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace velmora::sdbus
