// Why logind counts the machine in use, in words: the sessions in use and
// the idle inhibitor locks. velmora-idle names them when it skips a run, and
// velmora-check beside the gate's verdict, in the same words.
#ifndef VELMORA_IDLE_IDLE_REASONS_H_
#define VELMORA_IDLE_IDLE_REASONS_H_

#include <string>
#include <vector>

#include "platform/system_facts.h"

namespace velmora::idle {

// Whether `lock` keeps logind from counting the machine idle: a block lock
// whose "what" includes "idle" (logind ignores delay locks there).
bool IsIdleLock(const InhibitorLock& lock);

// "session 3 of ann on seat0 (x11)", "session 5 of bob on pts/0 (tty, from
// 192.0.2.7)".
std::string SessionText(const LoginSession& session);

// "\"firefox\" (process 4242) holds an idle lock: \"Playing video\"".
std::string IdleLockText(const InhibitorLock& lock);

// One phrase per session in use ("session 3 of ann on seat0 (x11) is in
// use") and per idle lock, in logind's order; empty when logind listed
// none of either.
std::vector<std::string> BusyReasons(const IdleStatus& status);

}  // namespace velmora::idle

#endif  // VELMORA_IDLE_IDLE_REASONS_H_
