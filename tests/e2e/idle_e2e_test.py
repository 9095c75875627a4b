#!/usr/bin/python3
"""End-to-end tests of velmora-idle, the idle gate of velmora.service.

Each case sets python-dbusmock's logind on a private bus to what logind
reports in a situation (sessions, idle hints, idle inhibitors), runs the
built velmora-idle as velmora.service's ExecCondition= does and, when the
gate lets the run through, runs velmora too, then checks what reached
logind: a busy machine must never get as far as Velmora.

logind's Manager object aggregates: IdleHint is false while any session is
in use or any program holds an idle inhibitor lock, and IdleSinceHint is the
moment the last session became idle (0 when there is no session). The mock
does not compute this, so each case sets the Manager's properties as logind
would for the sessions it adds. Beside it, python-dbusmock's systemd gives
sleep.target, whose end tells the gate when the machine last woke until
systemd unloads it, and a file stands for the record the package's sleep
hook writes at each resume (VELMORA_WAKE_RECORD names it).

Run with Debian's python3, with VELMORA_BIN and VELMORA_IDLE_BIN naming the
built programs; CTest does this.
"""

import dataclasses
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import dbus

from harness import (LOGIND, MANAGER, MOCK, MockLogind, PrivateBus,
                     RUN_SECONDS)
from systemd_mock import SYSTEMD, MockSystemd

VELMORA = os.environ.get('VELMORA_BIN', '')
IDLE = os.environ.get('VELMORA_IDLE_BIN', '')

SECOND = 1000000
MINUTE = 60 * SECOND
SLEEP = [('SuspendWithFlags', [1])]
NOTHING = []

# Exit codes of velmora-idle: systemd skips the run quietly for 1 to 254
# and marks the unit failed for 255.
IDLE_ENOUGH, NOT_IDLE, NO_LOGIND, USAGE = 0, 1, 2, 255


def _now_usec():
    return time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000


def _monotonic_usec():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def _hook_record(seconds_ago):
    """What the sleep hook writes: /proc/uptime's first field, which is
    CLOCK_BOOTTIME, at the resume."""
    return f'{time.clock_gettime(time.CLOCK_BOOTTIME) - seconds_ago:.2f}\n'


@dataclasses.dataclass
class Case:
    name: str
    gate: int
    # Sessions to add, each (in use, idle for how many minutes).
    sessions: tuple = ()
    # Whether a program holds an idle inhibitor lock.
    inhibited: bool = False
    args: tuple = ()
    # What the gate's line must say.
    says: str = ''
    # Seconds since the machine last woke; None: no sleep since boot.
    woke_seconds: float = None
    # sleep.target still active: a sleep or its wake under way.
    sleeping: bool = False
    # The sleep hook's record: seconds since the wake it recorded, or the
    # text of the file; None: no record (no sleep since boot).
    recorded_seconds: float = None
    record_text: str = None


class GateTestCase(unittest.TestCase):
    """A private bus per class, with or without a mock logind."""

    WITH_BUS = True
    WITH_LOGIND = True
    WITH_SYSTEMD = True

    @classmethod
    def setUpClass(cls):
        if not (os.access(VELMORA, os.X_OK) and os.access(IDLE, os.X_OK)):
            raise RuntimeError('VELMORA_BIN and VELMORA_IDLE_BIN must name '
                               'the built programs')
        cls.folder = tempfile.mkdtemp(prefix='velmora-idle-e2e-')
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        # velmora in a folder of its own, without Velmora.ini: nothing vetoes.
        os.makedirs(os.path.join(cls.folder, 'bin'))
        cls.velmora = os.path.join(cls.folder, 'bin', 'velmora')
        shutil.copy2(VELMORA, cls.velmora)
        # The sleep hook's record, none unless a case writes one.
        cls.record = os.path.join(cls.folder, 'last-wake')
        cls.logind = None
        cls.bus_address = 'unix:path=' + os.path.join(cls.folder, 'no-bus')
        if cls.WITH_BUS:
            bus = PrivateBus(cls.folder)
            cls.addClassCleanup(bus.close)
            cls.bus = bus
            cls.bus_address = bus.address
            if cls.WITH_LOGIND:
                cls.logind = MockLogind(bus, cls.folder)
                cls.addClassCleanup(cls.logind.close)
            if cls.WITH_SYSTEMD:
                cls.systemd = MockSystemd(bus.address, bus.connection,
                                          cls.folder)
                cls.addClassCleanup(cls.systemd.close)

    def run_gate(self, args=()):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address,
                   VELMORA_WAKE_RECORD=self.record)
        return subprocess.run([IDLE, *args], stdin=subprocess.DEVNULL,
                              capture_output=True, env=env,
                              timeout=RUN_SECONDS)

    def run_service(self, args=()):
        """ExecCondition=velmora-idle ARGS, then ExecStart=velmora. Returns
        the gate's exit code and the calls logind received."""
        if self.logind:
            self.logind.clear()
        gate = self.run_gate(args)
        self.gate_said = gate.stdout.decode()
        self.assertIn(gate.returncode, (IDLE_ENOUGH, NOT_IDLE, NO_LOGIND,
                                        USAGE))
        self.assertEqual(gate.stderr == b'', gate.returncode != USAGE,
                         gate.stderr)
        if gate.returncode == IDLE_ENOUGH:
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
            run = subprocess.run([self.velmora], stdin=subprocess.DEVNULL,
                                 capture_output=True, env=env,
                                 timeout=RUN_SECONDS)
            self.assertEqual(run.returncode, 0)
        # Only requests count here: the gate may ask what keeps the machine
        # in use.
        calls = [call for call in self.logind.calls()
                 if call[0] not in ('ListSessions', 'ListInhibitors')
                 ] if self.logind else []
        return gate.returncode, calls


class LogindTest(GateTestCase):
    """A logind that answers, in each situation the gate must tell apart."""

    def setUp(self):
        self.mock = self.logind.mock
        self.added = []

    def tearDown(self):
        for path in self.added:
            self.mock.RemoveObject(path)
        self.systemd.clear()

    def set_record(self, case):
        if os.path.isdir(self.record):
            os.rmdir(self.record)
        elif os.path.exists(self.record):
            os.remove(self.record)
        text = case.record_text
        if case.recorded_seconds is not None:
            text = _hook_record(case.recorded_seconds)
        if text == '/':
            os.mkdir(self.record)
        elif text is not None:
            with open(self.record, 'w') as f:
                f.write(text)

    def set_situation(self, case, index):
        now = _now_usec()
        self.set_record(case)
        self.systemd.add_sleep_target(
            'active' if case.sleeping else 'inactive',
            0 if case.woke_seconds is None else
            _monotonic_usec() - int(case.woke_seconds * SECOND))
        since = []
        in_use = False
        for number, (active, idle_minutes) in enumerate(case.sessions):
            path = self.mock.AddSession(f'c{index}x{number}', 'seat0', 1000,
                                        'ann', True)
            self.added.append(path)
            session_since = now - idle_minutes * MINUTE
            session = dbus.Interface(
                self.bus.connection.get_object(LOGIND, path), MOCK)
            session.UpdateProperties('org.freedesktop.login1.Session', {
                'IdleHint': dbus.Boolean(not active),
                'IdleSinceHint': dbus.UInt64(session_since),
                'Type': 'x11'})
            in_use = in_use or active
            since.append(session_since)
        self.set_lock(case.inhibited)
        idle = not in_use and not case.inhibited
        # logind: the latest time among idle sessions, the earliest among
        # those in use; 0 with no session at all.
        manager_since = (max(since) if idle else min(since)) if since else 0
        self.mock.UpdateProperties(MANAGER, {
            'IdleHint': dbus.Boolean(idle),
            'IdleSinceHint': dbus.UInt64(manager_since)})

    def set_lock(self, held):
        # The mock's own Inhibit would name user 1000 and process 123456;
        # this lock is the one a video player takes.
        locks = ('[("idle", "firefox", "Playing video", "block", 1000, 4242)]'
                 if held else '[]')
        self.mock.AddMethod(MANAGER, 'ListInhibitors', '', 'a(ssssuu)',
                            f'ret = {locks}')

    def test_situations(self):
        cases = [
            Case('a session in use', NOT_IDLE, sessions=[(True, 0)],
                 says='in use: session c0x0 of ann on seat0 (x11) is in use;'),
            Case('one session in use beside an idle one', NOT_IDLE,
                 sessions=[(False, 90), (True, 0)],
                 says='in use: session c1x1 of ann on seat0 (x11) is in use;'),
            Case('idle long enough', IDLE_ENOUGH, sessions=[(False, 25)],
                 args=['20min']),
            Case('idle long enough, the default 20 minutes', IDLE_ENOUGH,
                 sessions=[(False, 25)]),
            Case('idle not long enough', NOT_IDLE, sessions=[(False, 15)],
                 args=['20min']),
            Case('idle not long enough for the default', NOT_IDLE,
                 sessions=[(False, 15)]),
            Case('the last session to go idle counts', NOT_IDLE,
                 sessions=[(False, 90), (False, 5)], args=['20min']),
            Case('an idle time in two words, as systemd splits it',
                 IDLE_ENOUGH, sessions=[(False, 95)], args=['1h', '30min']),
            Case('an idle time in two words, not reached', NOT_IDLE,
                 sessions=[(False, 85)], args=['1h', '30min']),
            Case('no sessions at all', IDLE_ENOUGH, args=['20min']),
            Case('an idle inhibitor lock, no sessions', NOT_IDLE,
                 inhibited=True,
                 says='in use: "firefox" (process 4242) holds an idle lock: '
                      '"Playing video"; skipping this run'),
            Case('an idle inhibitor lock over an idle session', NOT_IDLE,
                 sessions=[(False, 60)], inhibited=True,
                 says='in use: "firefox" (process 4242) holds an idle lock'),
            Case('systemd\'s spelling and a fraction', IDLE_ENOUGH,
                 sessions=[(False, 95)], args=['1.5', 'hours']),
            Case('systemd\'s spelling and a fraction, not reached', NOT_IDLE,
                 sessions=[(False, 85)], args=['1.5h']),
            Case('a mistyped idle time fails the unit', USAGE,
                 sessions=[(False, 60)], args=['20', 'minuets']),
            # logind's idle time runs on through a sleep; the wake
            # restarts it. In seconds: CLOCK_MONOTONIC cannot go back
            # further than this machine's own boot.
            Case('idle all night, woken 3 seconds ago', NOT_IDLE,
                 sessions=[(False, 540)], args=['20s'], woke_seconds=3,
                 says='velmora-idle: woke '),
            Case('no session, woken 3 seconds ago', NOT_IDLE,
                 args=['20s'], woke_seconds=3, says='velmora-idle: woke '),
            Case('woken long enough ago', IDLE_ENOUGH,
                 sessions=[(False, 540)], args=['20s'], woke_seconds=25,
                 says='since the last wake (at least 20 s)'),
            Case('a session idle since after the wake', NOT_IDLE,
                 sessions=[(False, 0.1)], args=['20s'], woke_seconds=25,
                 says='velmora-idle: idle for '),
            Case('the elapse missed during the sleep, fired on resume',
                 NOT_IDLE, sessions=[(False, 540)], args=['20s'],
                 woke_seconds=25, sleeping=True,
                 says='velmora-idle: woke 0 s ago, less than 20 s'),
            Case('in use since the wake', NOT_IDLE, sessions=[(True, 0)],
                 woke_seconds=1, says='in use: session'),
            # systemd unloads sleep.target soon after the resume, and its
            # times with it: the hook's record still tells.
            Case('woken 3 seconds ago, by the hook\'s record alone',
                 NOT_IDLE, sessions=[(False, 540)], args=['20s'],
                 recorded_seconds=3, says='velmora-idle: woke 3 s ago, less '
                 'than 20 s'),
            Case('woken long enough ago, by the hook\'s record', IDLE_ENOUGH,
                 sessions=[(False, 540)], args=['20s'], recorded_seconds=25,
                 says='since the last wake (at least 20 s)'),
            Case('the later of the record and sleep.target counts', NOT_IDLE,
                 sessions=[(False, 540)], args=['20s'], woke_seconds=25,
                 recorded_seconds=3, says='velmora-idle: woke 3 s ago'),
            Case('a record that cannot be read', NO_LOGIND,
                 sessions=[(False, 540)], args=['20s'], record_text='/',
                 says='cannot tell when the machine last woke (cannot read '),
            Case('a record cut short', NO_LOGIND, sessions=[(False, 540)],
                 args=['20s'], record_text='1234',
                 says='cannot tell when the machine last woke (no wake time '
                 'in '),
        ]
        for index, case in enumerate(cases):
            with self.subTest(case.name):
                self.set_situation(case, index)
                code, calls = self.run_service(case.args)
                self.assertEqual(code, case.gate)
                self.assertIn(case.says, self.gate_said)
                self.assertEqual(calls,
                                 SLEEP if case.gate == IDLE_ENOUGH else NOTHING)
                self.tearDown()
                self.added = []


class NoSystemdTest(GateTestCase):
    """logind, but no systemd to tell when the machine last woke: the gate
    cannot tell whether it just woke, and skips."""

    WITH_SYSTEMD = False

    def test_skips(self):
        self.logind.mock.UpdateProperties(MANAGER, {
            'IdleHint': dbus.Boolean(True), 'IdleSinceHint': dbus.UInt64(0)})
        self.assertEqual(self.run_service(['20min']), (NO_LOGIND, NOTHING))
        self.assertFalse(self.bus.connection.name_has_owner(SYSTEMD))
        self.assertIn('cannot tell when the machine last woke (systemd is '
                      'not running on the system bus); skipping this run',
                      self.gate_said)


class NoLogindTest(GateTestCase):
    """A system bus without logind: the gate cannot tell, and skips."""

    WITH_LOGIND = False
    WITH_SYSTEMD = False

    def test_skips(self):
        self.assertEqual(self.run_service(['20min']), (NO_LOGIND, NOTHING))
        self.assertFalse(self.bus.connection.name_has_owner(LOGIND))


class NoBusTest(GateTestCase):
    """No system bus at all: the gate skips as well."""

    WITH_BUS = False
    WITH_SYSTEMD = False

    def test_skips(self):
        self.assertEqual(self.run_service(), (NO_LOGIND, NOTHING))

    def test_help_asks_nobody(self):
        # Without a bus, asking logind would give 2: 0 means it did not ask.
        result = self.run_gate(['--help'])
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(b'Usage: velmora-idle'))


if __name__ == '__main__':
    unittest.main(verbosity=2)
