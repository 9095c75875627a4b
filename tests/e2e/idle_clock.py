"""The clocks of the idle gate's times, as the end-to-end tests set them.

logind stamps idleness on CLOCK_MONOTONIC (IdleSinceHintMonotonic) beside
CLOCK_REALTIME (IdleSinceHint); systemd stamps the end of sleep.target on
CLOCK_MONOTONIC, and the package's sleep hook records each resume on
CLOCK_BOOTTIME. velmora-idle and velmora-check count on the monotonic
stamps, so that a step of the wall clock is never taken for idleness.

CLOCK_MONOTONIC and CLOCK_BOOTTIME start at boot: on a machine up for
minutes (a fresh CI machine) no stamp could lie an hour back. The programs
under test therefore run in a time namespace of their own (unshare --time,
Linux 5.6), whose two clocks are AHEAD_SECONDS ahead of this machine's; the
stamps the mocks give are set on those clocks. CLOCK_REALTIME is the
machine's own.
"""

import os
import time

import dbus

# Thirty days of uptime: more than any idle time a case asks for.
AHEAD_SECONDS = 30 * 86400
SECOND = 1000000


def ahead(argv):
    """`argv` run with CLOCK_MONOTONIC and CLOCK_BOOTTIME AHEAD_SECONDS
    ahead. Root makes the namespace itself; another user, inside a user
    namespace of its own that maps only itself."""
    user = [] if os.geteuid() == 0 else ['--user', '--map-current-user']
    return ['unshare', *user, '--time',
            '--monotonic', str(AHEAD_SECONDS),
            '--boottime', str(AHEAD_SECONDS), '--', *argv]


def realtime_usec():
    return time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000


def monotonic_usec():
    """CLOCK_MONOTONIC now, as the programs run by ahead() read it."""
    return (time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
            + AHEAD_SECONDS * SECOND)


def boottime_seconds():
    """CLOCK_BOOTTIME now, in seconds, as the programs run by ahead() read
    it (the first field of their /proc/uptime)."""
    return time.clock_gettime(time.CLOCK_BOOTTIME) + AHEAD_SECONDS


def idle_since(ago_usec, stepped_usec=0):
    """logind's two stamps of a moment `ago_usec` before now, as the
    properties of its Manager or a Session: IdleSinceHintMonotonic, and
    IdleSinceHint as logind took it then, before the wall clock was stepped
    forward by `stepped_usec` since (back, when negative). `ago_usec` None:
    no time at all, as logind gives with no session."""
    if ago_usec is None:
        return {'IdleSinceHint': dbus.UInt64(0),
                'IdleSinceHintMonotonic': dbus.UInt64(0)}
    return {
        'IdleSinceHint': dbus.UInt64(realtime_usec() - ago_usec
                                     - stepped_usec),
        'IdleSinceHintMonotonic': dbus.UInt64(monotonic_usec() - ago_usec)}
