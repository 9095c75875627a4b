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

namespace velmora::sdbus {

// The sd-bus functions Velmora and its companions use.
struct SdBus {
  decltype(&sd_bus_open_system) open_system;
  decltype(&sd_bus_call_method) call_method;
  decltype(&sd_bus_get_property_trivial) get_property_trivial;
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

// Owns a bus connection; flushes and closes it on every path.
class UniqueBus {
 public:
  UniqueBus(const SdBus& sd, sd_bus* bus) : sd_(sd), bus_(bus) {}
  UniqueBus(const UniqueBus&) = delete;
  UniqueBus& operator=(const UniqueBus&) = delete;
  ~UniqueBus() { sd_.flush_close_unref(bus_); }
  sd_bus* get() const { return bus_; }

 private:
  const SdBus& sd_;
  sd_bus* bus_;
};

// Owns a reply message; releases it on every path.
class UniqueMessage {
 public:
  UniqueMessage(const SdBus& sd, sd_bus_message* message)
      : sd_(sd), message_(message) {}
  UniqueMessage(const UniqueMessage&) = delete;
  UniqueMessage& operator=(const UniqueMessage&) = delete;
  ~UniqueMessage() { sd_.message_unref(message_); }
  sd_bus_message* get() const { return message_; }

 private:
  const SdBus& sd_;
  sd_bus_message* message_;
};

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
