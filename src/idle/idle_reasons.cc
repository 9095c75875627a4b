#include "idle/idle_reasons.h"

#include <algorithm>

namespace velmora::idle {
namespace {

bool HasWord(const std::string& list, const std::string& word) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (list.compare(start, end - start, word) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool IsIdleLock(const InhibitorLock& lock) {
  return lock.mode == "block" && HasWord(lock.what, "idle");
}

std::string SessionText(const LoginSession& session) {
  std::string text = "session " + session.id;
  if (!session.user.empty()) text += " of " + session.user;
  const std::string& where = !session.seat.empty() ? session.seat : session.tty;
  if (!where.empty()) text += " on " + where;
  std::string inside = session.type;
  if (!session.remote_host.empty()) {
    inside += (inside.empty() ? "from " : ", from ") + session.remote_host;
  }
  if (!inside.empty()) text += " (" + inside + ")";
  return text;
}

std::string IdleLockText(const InhibitorLock& lock) {
  return "\"" + lock.who + "\" (process " + std::to_string(lock.pid) +
         ") holds an idle lock: \"" + lock.why + "\"";
}

std::vector<std::string> BusyReasons(const IdleStatus& status) {
  std::vector<std::string> reasons;
  for (const LoginSession& session : status.sessions) {
    if (!session.idle_hint)
      reasons.push_back(SessionText(session) + " is in use");
  }
  for (const InhibitorLock& lock : status.locks) {
    if (IsIdleLock(lock)) reasons.push_back(IdleLockText(lock));
  }
  return reasons;
}

}  // namespace velmora::idle
