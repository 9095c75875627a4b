#!/usr/bin/python3
"""End-to-end tests of velmora-check's account of the schedule and the idle
gate, and of its forecast of what logind does with the request.

On the private bus of the Linux suites (harness.py), python-dbusmock's logind
and systemd templates stand in for the real ones: the systemd mock is given
LoadUnit (which systemd offers every user) and the unit properties that
velmora.timer and velmora.service have on a real machine; logind is set to
the idle hints, sessions and locks of each situation. velmora-idle is run in
the same situations: the report's gate must decide as the gate does.

Run with Debian's python3, with VELMORA_BIN, VELMORA_CHECK_BIN,
VELMORA_IDLE_BIN and VELMORA_SLEEPER naming the built programs; CTest does
this.
"""

import dataclasses
import json
import os
import subprocess
import time
import unittest

import dbus

import check_e2e_test as check
import harness
from systemd_mock import MockSystemd

IDLE = os.environ.get('VELMORA_IDLE_BIN', '')

SYSTEMD = 'org.freedesktop.systemd1'
SYSTEMD_PATH = '/org/freedesktop/systemd1'
SYSTEMD_MANAGER = SYSTEMD + '.Manager'
UNIT = SYSTEMD + '.Unit'
TIMER = SYSTEMD + '.Timer'
SERVICE = SYSTEMD + '.Service'
SESSION = 'org.freedesktop.login1.Session'

SEC = 1000000
MIN = 60 * SEC
# A user every Debian system has, standing in for the service's _velmora.
SERVICE_USER, SERVICE_UID = 'nobody', 65534


def _now_usec():
    return time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000


@dataclasses.dataclass
class Situation:
    name: str
    forecast: str
    message: str = None   # the decision line's verdict, in full or its start
    # The timer: None for no unit; else (UnitFileState, ActiveState).
    timer: tuple = ('enabled', 'active')
    environment: tuple = ('VELMORA_IDLE_TIME=20min',)
    service: bool = True
    user: str = SERVICE_USER
    # logind: the sessions, each (in use, idle for minutes); an idle lock.
    sessions: tuple = ()
    idle_lock: bool = False
    # Whether logind counts the machine idle, and for how many minutes
    # (None: no session, so no time).
    idle_minutes: float = None
    gate: str = None      # the gate's verdict in --json
    idle_code: int = None  # velmora-idle's exit code in the same situation


class ScheduleTest(check.CheckTestCase):
    """The timer, the service's idle time and the gate, read over D-Bus."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not os.access(IDLE, os.X_OK):
            raise RuntimeError('VELMORA_IDLE_BIN must name velmora-idle')
        cls.systemd = MockSystemd(cls.bus_address, cls.bus_connection,
                                  cls.class_folder)
        cls.addClassCleanup(cls.systemd.close)

    def setUp(self):
        super().setUp()
        self.sessions = []
        self.addCleanup(self.clear)

    def clear(self):
        self.systemd.clear()
        for path in self.sessions:
            self.logind.mock.RemoveObject(path)
        self.sessions = []

    def set_units(self, s, now):
        if s.timer is not None:
            self.systemd.add_unit(
                'velmora.timer',
                {'UnitFileState': s.timer[0], 'ActiveState': s.timer[1]},
                TIMER,
                {'LastTriggerUSec': dbus.UInt64(now - 4 * MIN - 30 * SEC),
                 'NextElapseUSecRealtime': dbus.UInt64(
                     now + 6 * MIN + 30 * SEC if s.timer[1] == 'active'
                     else 0)})
        if s.service:
            self.systemd.add_unit(
                'velmora.service',
                {'UnitFileState': 'static', 'ActiveState': 'inactive'},
                SERVICE,
                {'Environment': dbus.Array(s.environment, signature='s'),
                 'User': s.user})

    def set_logind(self, s, now):
        since = []
        for number, (in_use, minutes) in enumerate(s.sessions):
            path = self.logind.mock.AddSession(
                f'{number + 2}', 'seat0', 1000, 'ann', True)
            self.sessions.append(path)
            session = dbus.Interface(
                self.bus_connection.get_object(harness.LOGIND, path),
                harness.MOCK)
            session.UpdateProperties(SESSION, {
                'IdleHint': dbus.Boolean(not in_use),
                'IdleSinceHint': dbus.UInt64(now - int(minutes * MIN)),
                'Type': 'x11'})
            since.append(now - int(minutes * MIN))
        idle = s.idle_minutes is not None or (not s.sessions
                                               and not s.idle_lock)
        self.logind.mock.UpdateProperties(harness.MANAGER, {
            'IdleHint': dbus.Boolean(idle),
            'IdleSinceHint': dbus.UInt64(
                now - int(s.idle_minutes * MIN) if s.idle_minutes is not None
                else (min(since) if since else 0))})
        locks = [('sleep', 'backup', 'Saving the disks', 'block', 0, 77),
                 ('sleep', 'service-own', 'Its own', 'block', SERVICE_UID, 78),
                 ('sleep', 'player', 'Saving state', 'delay', 1000, 79)]
        if s.idle_lock:
            locks.append(('idle', 'firefox', 'Playing video', 'block', 1000,
                          4242))
        self.logind.mock.AddMethod(harness.MANAGER, 'ListInhibitors', '',
                                   'a(ssssuu)', f'ret = {locks!r}')

    def gate_code(self, s):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
        words = [w for e in s.environment
                 if e.startswith('VELMORA_IDLE_TIME=')
                 for w in e.split('=', 1)[1].split()]
        return subprocess.run([IDLE, *words], capture_output=True, env=env,
                              timeout=check.RUN_SECONDS).returncode

    def test_situations(self):
        busy = ('SLEEP once idle for 20 min (in use now: session 2 of ann on '
                'seat0 (x11) is in use; "firefox" (process 4242) holds an '
                'idle lock: "Playing video"), but logind refuses while '
                '"backup" holds a sleep lock ("Saving the disks")')
        situations = [
            Situation('no timer', 'no_timer',
                      'nothing will happen on its own: velmora.timer is not '
                      'installed', timer=None, service=False),
            Situation('timer not enabled', 'timer_not_enabled',
                      'nothing will happen: the timer is not enabled (sudo '
                      'systemctl enable --now velmora.timer)',
                      timer=('disabled', 'inactive')),
            Situation('timer enabled, not running', 'timer_stopped',
                      'nothing will happen yet: the timer is enabled but not '
                      'running', timer=('enabled', 'inactive')),
            Situation('no service', 'no_service', 'nothing will happen: the '
                      'timer starts velmora.service, which is not installed',
                      service=False),
            Situation('a mistyped idle time', 'bad_idle_time',
                      'nothing will happen: the service fails every run, '
                      'because its idle time "1h30x" is not a time span',
                      environment=('VELMORA_IDLE_TIME=1h30x',), idle_code=255),
            Situation('in use: a session and an idle lock', 'when_idle', busy,
                      sessions=[(True, 0)], idle_lock=True, gate='busy',
                      idle_code=1),
            Situation('idle, not long enough', 'when_idle',
                      'SLEEP once idle for 1 h 30 min (idle 3 min now), but '
                      'logind refuses', environment=(
                          'PATH=/usr/bin', 'VELMORA_IDLE_TIME=1h 30min'),
                      sessions=[(False, 3.2)], idle_minutes=3.2,
                      gate='not_yet', idle_code=1),
            Situation('idle long enough, by default', 'next_run',
                      "SLEEP at the timer's next run, in 6 min (idle for 25 "
                      'min, at least 20 min), but logind refuses',
                      environment=(), sessions=[(False, 25.5)],
                      idle_minutes=25.5, gate='idle', idle_code=0),
            Situation('no session at all', 'next_run',
                      "SLEEP at the timer's next run, in 6 min (no session: "
                      'logind counts the machine idle)', gate='idle',
                      idle_code=0),
        ]
        token = f'velmora-absent-{os.getpid()}'
        with self.case_folder() as folder:
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'), f'[filters]\n{token}\n'))
            for s in situations:
                with self.subTest(s.name):
                    self.clear()
                    now = _now_usec()
                    self.set_units(s, now)
                    self.set_logind(s, now)
                    self.logind.clear()
                    report = self.report(bin_folder)
                    verdict = report['verdict']
                    self.assertEqual(verdict['forecast'], s.forecast)
                    self.assertTrue(verdict['message'].startswith(s.message),
                                    verdict['message'])
                    self.assertEqual(verdict['exit_code'], 0)
                    if s.gate is not None:
                        gate = report['schedule']['gate']
                        self.assertEqual(gate['verdict'], s.gate)
                    if s.idle_code is not None:
                        self.assertEqual(self.gate_code(s), s.idle_code)
                    code, text = self.run_check(bin_folder, expect_code=0)
                    self.assertIn(f'Decision: {verdict["message"]}.\n', text)
                    self.assertIn('\nSchedule: velmora.timer starts '
                                  'velmora.service', text)
                    # Only questions reached logind and systemd.
                    self.assertEqual(self.requests(), harness.NOTHING)


    def test_locks_as_logind_treats_the_services_request(self):
        # logind lets the requesting user's own locks pass: which locks hold
        # depends on the user the service runs as.
        effects = {'backup': 'refuses', 'service-own': 'own_lock_passes',
                   'player': 'delays', 'firefox': 'stops_idle_gate'}
        unknown = dict(effects, **{'service-own': 'refuses_unless_own',
                                   'backup': 'refuses_unless_own'})
        cases = [(SERVICE_USER, effects),
                 ('velmora-no-such-user', unknown)]
        with self.case_folder() as folder:
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'), '[filters]\n'))
            for user, expected in cases:
                with self.subTest(user):
                    self.clear()
                    s = Situation('locks', 'when_idle', user=user,
                                  idle_lock=True)
                    now = _now_usec()
                    self.set_units(s, now)
                    self.set_logind(s, now)
                    report = self.report(bin_folder, '--', '-h')
                    service = report['schedule']['service']
                    self.assertEqual(service['user'], user)
                    self.assertEqual(service['uid'], SERVICE_UID
                                     if user == SERVICE_USER else None)
                    self.assertEqual(
                        {lock['who']: lock['effect']
                         for lock in report['system']['locks']}, expected)
                    self.assertTrue(report['verdict']['message'].startswith(
                        'HIBERNATE once idle for 20 min (in use now: '
                        '"firefox" (process 4242) holds an idle lock'))
                    code, text = self.run_check(bin_folder, '--', '-h')
                    self.assertEqual(
                        'Unless the service runs as that lock\'s user' in text,
                        user != SERVICE_USER)


if __name__ == '__main__':
    unittest.main(verbosity=2)
