// Velmora's one conversation with systemd-logind over the system bus: the
// sleep or hibernation request. (What the companions ask logind without
// requesting anything is facts/logind_facts.h.)
#ifndef VELMORA_PLATFORM_LINUX_LOGIND_CLIENT_H_
#define VELMORA_PLATFORM_LINUX_LOGIND_CLIENT_H_

#include <string>

namespace velmora::logind {

// logind's names on the system bus.
inline constexpr char kService[] = "org.freedesktop.login1";
inline constexpr char kPath[] = "/org/freedesktop/login1";
inline constexpr char kManager[] = "org.freedesktop.login1.Manager";

// What logind made of a request.
struct RequestOutcome {
  bool accepted = false;
  std::string method;   // the method that answered last; empty: no bus
  std::string error;    // the D-Bus error name when refused
  std::string message;  // its human-readable text
};

// Asks logind to suspend (`hibernate` false) or hibernate the machine, with
// SuspendWithFlags/HibernateWithFlags and, on logind before version 246 only,
// Suspend/Hibernate. With `respect_inhibitors`, block inhibitor locks hold
// even when the caller is root. Never asks for interactive authorization.
// `accepted` is false when there is no system bus, logind is not on it, or
// it refused.
RequestOutcome RequestSuspend(bool hibernate, bool respect_inhibitors);

}  // namespace velmora::logind

#endif  // VELMORA_PLATFORM_LINUX_LOGIND_CLIENT_H_
