#include "platform/linux/sd_bus_library.h"

#include <dlfcn.h>

namespace velmora::sdbus {
namespace {

bool loaded_library = false;

}  // namespace

void* Libsystemd() {
  static void* const library = [] {
    void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    loaded_library = handle != nullptr;
    return handle;
  }();
  return library;
}

bool LibsystemdLoaded() { return loaded_library; }

const SdJournal* LoadSdJournal() {
  static const SdJournal* const loaded = []() -> const SdJournal* {
    void* library = Libsystemd();
    if (library == nullptr) return nullptr;
    static SdJournal j;
    if (!Resolve(library, j.sendv, "sd_journal_sendv")) return nullptr;
    return &j;
  }();
  return loaded;
}

const SdBus* LoadSdBus() {
  static const SdBus* const loaded = []() -> const SdBus* {
    void* library = Libsystemd();
    if (library == nullptr) return nullptr;
    static SdBus bus;
    auto resolve = [library](auto& function, const char* name) {
      return Resolve(library, function, name);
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
      return nullptr;
    }
    return &bus;
  }();
  return loaded;
}

}  // namespace velmora::sdbus
