#include "platform/linux/sd_bus_library.h"

#include <dlfcn.h>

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

}  // namespace velmora::sdbus
