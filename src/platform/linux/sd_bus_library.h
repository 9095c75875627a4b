// libsystemd's sd-bus, loaded when first needed, and owners that release
// what it hands out on every path.
//
// libsystemd, and with it libgcrypt, liblzma, libzstd, liblz4 and libcap, is
// loaded only when a conversation with logind actually starts: most runs of
// velmora end in a veto and never need it, and loading it cost more than the
// rest of such a run.
#ifndef VELMORA_PLATFORM_LINUX_SD_BUS_LIBRARY_H_
#define VELMORA_PLATFORM_LINUX_SD_BUS_LIBRARY_H_

#include <dlfcn.h>

// Only for the types and constants: the functions are resolved at run time.
#include <systemd/sd-bus.h>
#include <systemd/sd-journal.h>

namespace velmora::sdbus {

// The sd-bus functions Velmora and its companions use.
struct SdBus {
  decltype(&sd_bus_open_system) open_system;
  decltype(&sd_bus_call_method) call_method;
  decltype(&sd_bus_get_property_trivial) get_property_trivial;
  decltype(&sd_bus_get_property_string) get_property_string;
  decltype(&sd_bus_get_property_strv) get_property_strv;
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
// which callers treat like a machine without a system bus.
const SdBus* LoadSdBus();

// sd_journal_sendv, with which velmora and velmora-idle write their
// entries (the companion's journal reader loads the functions that read:
// facts/journal_reader.cc).
struct SdJournal {
  decltype(&sd_journal_sendv) sendv;
};

// The same from the same library, loaded (once) on first use; null when
// the library or the function is missing.
const SdJournal* LoadSdJournal();

// libsystemd.so.0, opened on first use and kept for the rest of the
// process; null when it is missing. For the loaders here and the
// companion's own.
void* Libsystemd();

// Sets `function` to the function `name` of `library`; false when it has
// none.
template <typename F>
bool Resolve(void* library, F& function, const char* name) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

// Whether this process has already opened libsystemd.so.0 (Libsystemd), so
// that using it again costs nothing more.
bool LibsystemdLoaded();

// Owns an object sd-bus handed out and releases it with `Release` on every
// path; a null object is fine.
template <typename T, auto SdBus::*Release>
class Unique {
 public:
  Unique(const SdBus& sd, T* object) : sd_(sd), object_(object) {}
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  ~Unique() { (sd_.*Release)(object_); }
  T* get() const { return object_; }

 private:
  const SdBus& sd_;
  T* object_;
};

// A bus connection, flushed and closed at the end.
using UniqueBus = Unique<sd_bus, &SdBus::flush_close_unref>;
// A reply message.
using UniqueMessage = Unique<sd_bus_message, &SdBus::message_unref>;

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

}  // namespace velmora::sdbus

#endif  // VELMORA_PLATFORM_LINUX_SD_BUS_LIBRARY_H_
