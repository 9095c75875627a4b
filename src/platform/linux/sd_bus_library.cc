#include "platform/linux/sd_bus_library.h"

#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace velmora::sdbus {
namespace {

bool loaded_library = false;

// libsystemd.so.0, opened once and kept; null when missing.
void* Library() {
  static void* const library = [] {
    void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    loaded_library = handle != nullptr;
    return handle;
  }();
  return library;
}

// Sets `function` to the library's `name`; false when it has none.
template <typename F>
bool Resolve(void* library, F& function, const char* name) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace

bool LibsystemdLoaded() { return loaded_library; }

const SdJournal* LoadSdJournal() {
  static const SdJournal* const loaded = []() -> const SdJournal* {
    void* library = Library();
    if (library == nullptr) return nullptr;
    static SdJournal j;
    auto resolve = [library](auto& function, const char* name) {
      return Resolve(library, function, name);
    };
    if (!resolve(j.sendv, "sd_journal_sendv") ||
        !resolve(j.open, "sd_journal_open") ||
        !resolve(j.close, "sd_journal_close") ||
        !resolve(j.add_match, "sd_journal_add_match") ||
        !resolve(j.add_disjunction, "sd_journal_add_disjunction") ||
        !resolve(j.seek_realtime_usec, "sd_journal_seek_realtime_usec") ||
        !resolve(j.next, "sd_journal_next") ||
        !resolve(j.get_realtime_usec, "sd_journal_get_realtime_usec") ||
        !resolve(j.get_data, "sd_journal_get_data") ||
        !resolve(j.restart_data, "sd_journal_restart_data") ||
        !resolve(j.enumerate_data, "sd_journal_enumerate_data") ||
        !resolve(j.get_cutoff_realtime_usec,
                 "sd_journal_get_cutoff_realtime_usec")) {
      return nullptr;
    }
    return &j;
  }();
  return loaded;
}

const SdBus* LoadSdBus() {
  static const SdBus* const loaded = []() -> const SdBus* {
    void* library = Library();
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
