// libsystemd's sd-bus, loaded when first needed, and owners that release
// what it hands out on every path.
//
// libsystemd, and with it libgcrypt, liblzma, libzstd, liblz4 and libcap, is
// loaded only when a conversation with logind actually starts: most runs of
// velmora end in a veto and never need it, and loading it cost more than the
// rest of such a run.
#ifndef VELMORA_PLATFORM_LINUX_SD_BUS_LIBRARY_H_
#define VELMORA_PLATFORM_LINUX_SD_BUS_LIBRARY_H_

// Only for the types and constants: the functions are resolved at run time.
#include <systemd/sd-bus.h>
#include <systemd/sd-journal.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The sd-journal functions: velmora and velmora-idle write their entries
// with them, velmora-check reads the journal.
struct SdJournal {
  decltype(&sd_journal_sendv) sendv;
  decltype(&sd_journal_open) open;
  decltype(&sd_journal_close) close;
  decltype(&sd_journal_add_match) add_match;
  decltype(&sd_journal_add_disjunction) add_disjunction;
  decltype(&sd_journal_seek_realtime_usec) seek_realtime_usec;
  decltype(&sd_journal_next) next;
  decltype(&sd_journal_get_realtime_usec) get_realtime_usec;
  decltype(&sd_journal_get_data) get_data;
  decltype(&sd_journal_restart_data) restart_data;
  decltype(&sd_journal_enumerate_data) enumerate_data;
  decltype(&sd_journal_get_cutoff_realtime_usec) get_cutoff_realtime_usec;
};

// The same from the same library, loaded (once) on first use; null when
// the library or one of them is missing.
const SdJournal* LoadSdJournal();

// Whether this process has already loaded libsystemd.so.0 through either
// loader above, so that using it again costs nothing more.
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

// --- Reading one property of an object ---
//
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

#endif  // VELMORA_PLATFORM_LINUX_SD_BUS_LIBRARY_H_
