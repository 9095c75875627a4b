#include "platform/linux/sd_bus_library.h"

#include <dlfcn.h>
#include <time.h>

#include <cstdlib>
#include <type_traits>

namespace velmora::sdbus {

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
        !resolve(bus.get_property_trivial, "sd_bus_get_property_trivial") ||
        !resolve(bus.get_property_string, "sd_bus_get_property_string") ||
        !resolve(bus.get_property_strv, "sd_bus_get_property_strv") ||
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
