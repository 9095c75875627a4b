"""velmora-check's account of the timer, the idle gate and logind's locks,
held against what the real systemd and logind then do, in a guest of its
own.

The guest boots, the host reads logind's idle hints before anything else
happens (no session has ever existed), then the tree's package is installed,
the idle gate is asked what it makes of the machine (on the clock as it is,
then with the wall clock stepped an hour forward and back), and the package
is scheduled as the README says. Each case sets up one situation, reads
velmora-check's forecast (as root, as the service sees the machine, and as
an ordinary user), and then lets the service run and watches what happens:
QEMU's run state through QMP, and the journal.
"""

import json
import re
import time
import unittest

from lab import case
from lab.linux_steps import LinuxSteps, outcome, predicted, say, show
from lab.velmora import (NEVER, SERVICE_USER, Velmora, service_dropin,
                         timer_dropin)

LAB = '/usr/local/lib/velmora-lab'
# A listed program that root runs: only CAP_SYS_PTRACE reads its path.
ROOT_PROGRAM = f'{LAB}/root/sleep'
# Listed programs at paths longer than Windows' 260 units.
DEEP = f'{LAB}/deep'
DEEP_LENGTHS = (300, 4000)
# A job as the README suggests keeping one awake: a script run under
# systemd-inhibit.
JOB = '/usr/local/bin/lab-backup'
HOUR_AND_A_HALF = '1h 30min'
SECOND = 10**6
HOUR = 3600 * SECOND

# Run in the guest: waits until CLOCK_MONOTONIC reaches argv[1]
# (microseconds), then runs the rest of argv, reading the clocks just before
# and just after it. Prints what it saw as JSON.
TIMED_RUN = """
import json, subprocess, sys, time
def clocks():
    return {'monotonic': time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000,
            'realtime': time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000}
while clocks()['monotonic'] < int(sys.argv[1]):
    time.sleep(0.05)
before = clocks()
run = subprocess.run(sys.argv[2:], capture_output=True, text=True)
after = clocks()
print(json.dumps({'before': before, 'after': after, 'rc': run.returncode,
                  'out': run.stdout.strip()}))
"""


def timed_run(machine, argv, not_before=0):
    """`argv` run in the guest once its CLOCK_MONOTONIC reaches
    `not_before`: its exit code, its output and the clocks around it."""
    return json.loads(machine.run(['python3', '-c', TIMED_RUN,
                                   str(not_before), *argv]).out)


def step_wall_clock(machine, seconds):
    """date -s, `seconds` from the time the guest's wall clock shows."""
    machine.run(f'date -s @$(( $(date +%s) + ({seconds}) ))')


def seconds_said(line):
    """The time span velmora-idle wrote in `line` ("idle for 1 min 5 s"), in
    seconds."""
    span = re.search(r'(?:idle for|woke) ((?:\d+ (?:h|min|s) ?)+)', line)
    units = {'h': 3600, 'min': 60, 's': 1}
    return sum(int(n) * units[u]
               for n, u in re.findall(r'(\d+) (h|min|s)', span.group(1)))


def deep_path(length):
    """A path of `length` bytes under DEEP, in folders of 200 letters."""
    parts, remaining = [], length - len(DEEP) - len('/sleep')
    while remaining > 201:
        parts.append('d' * 200)
        remaining -= 201
    parts.append('e' * (remaining - 1))
    path = '/'.join([DEEP] + parts + ['sleep'])
    assert len(path) == length
    return path


class Lock:
    """A lock of the table in test_50: who holds it, what it covers and its
    mode, what velmora-check must say it does to the service's request
    ('effect' in --json), and what logind then does with the request."""

    def __init__(self, row, user, what, mode, effect, request,
                 command=('sleep', '600')):
        self.row, self.user, self.what, self.mode = row, user, what, mode
        self.effect, self.request, self.command = effect, request, command
        self.who = 'lab: ' + row


LOCKS = (
    Lock('another user\'s program', 'lab', 'sleep', 'block', 'refuses',
         'refused'),
    Lock('a root daemon', None, 'sleep', 'block', 'refuses', 'refused'),
    Lock('a root job script under systemd-inhibit', None, 'sleep', 'block',
         'refuses', 'refused', command=(JOB,)),
    # logind lets a caller's own locks pass.
    Lock('the service\'s own user', SERVICE_USER, 'sleep', 'block',
         'own_lock_passes', 'accepted'),
    Lock('a root delay lock', None, 'sleep', 'delay', 'delays', 'accepted'),
    Lock('a root shutdown lock', None, 'shutdown', 'block', 'none',
         'accepted'),
    # The gate skips the run; the request itself is not refused.
    Lock('a root idle lock', None, 'idle', 'block', 'stops_idle_gate',
         'gate skips'),
)


def logind_now(machine):
    """logind's idle hints, its sessions, when it started, and the clock."""
    m = machine
    hint, since, since_monotonic = m.run(
        ['busctl', 'get-property', 'org.freedesktop.login1',
         '/org/freedesktop/login1', 'org.freedesktop.login1.Manager',
         'IdleHint', 'IdleSinceHint', 'IdleSinceHintMonotonic']
    ).out.split('\n')[:3]
    return {
        'IdleHint': hint.split()[1],
        'IdleSinceHint': int(since.split()[1]),
        'IdleSinceHintMonotonic': int(since_monotonic.split()[1]),
        'sessions': m.run(['loginctl', 'list-sessions',
                           '--no-legend']).out.strip(),
        'logind started': int(show(m, 'systemd-logind.service',
                                   'ExecMainStartTimestampMonotonic')),
        'logind active': int(show(m, 'systemd-logind.service',
                                  'ActiveEnterTimestampMonotonic')),
        'now': int(m.run(['python3', '-c', 'import time; print(time.'
                          'clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000)']
                         ).out),
    }


class CheckGuest(LinuxSteps, case.GuestCase):
    name = 'check'

    @classmethod
    def prepare(cls):
        m = cls.machine
        cls.after_boot = logind_now(m)
        cls.velmora = v = Velmora(m)
        v.install(case.settings['deb'])
        # What the gate says of a machine nobody has logged in to: once 10 s
        # have passed since logind's monotonic stamp, and with an hour to
        # wait.
        gate = v.program('velmora-idle')
        ten_seconds = cls.after_boot['IdleSinceHintMonotonic'] + 10 * SECOND
        cls.after_boot['gates'] = {
            '10s': timed_run(m, [gate, '10s'], not_before=ten_seconds),
            '1h': timed_run(m, [gate, '1h'])}
        cls.stepped = cls.step_the_wall_clock(gate)
        cls.after_steps = logind_now(m)
        v.schedule()
        v.edit('velmora.timer', timer_dropin(NEVER))
        v.edit('velmora.service', service_dropin())
        cls.deep = [deep_path(length) for length in DEEP_LENGTHS]
        v.add_filters(f'{LAB}/root/*', f'{DEEP}/*')
        for path in [ROOT_PROGRAM] + cls.deep:
            m.run(['install', '-D', '-m', '755', '/usr/bin/sleep', path])
        m.run(['install', '-m', '755', '/dev/stdin', JOB],
              input='#!/bin/sh\n# The nightly backup.\nsleep 600\n')

    @classmethod
    def step_the_wall_clock(cls, gate):
        """Right after boot, the wall clock stepped an hour forward (as NTP
        or an RTC kept in local time does), then an hour back from the time
        it showed before: the gate and velmora-check's forecast, asked each
        time, and the clocks around each. The clock is put back after."""
        m, v = cls.machine, cls.velmora
        seen = {'before': timed_run(m, ['true'])}
        step_wall_clock(m, 3600)
        try:
            seen['forward'] = timed_run(m, [gate, '30min'])
            # The package's own idle time, 20 min: not yet set by a drop-in.
            seen['forecast'] = timed_run(
                m, [v.program('velmora-check'), '--json'])
            step_wall_clock(m, -7200)
            seen['back'] = timed_run(m, [gate, '10s'])
        finally:
            step_wall_clock(m, 3600)
        return seen

    def assert_idle_for(self, run, stamp, said):
        """`said`, the idle time the gate or velmora-check gave during
        `run`, in seconds: what logind's monotonic stamp implies then."""
        low = (run['before']['monotonic'] - stamp) // SECOND
        high = (run['after']['monotonic'] - stamp) // SECOND
        self.assertTrue(low <= said <= high,
                        f'said {said} s, logind\'s stamp gives {low} to '
                        f'{high} s')

    def test_10_idle_right_after_boot(self):
        seen = self.after_boot
        say(f'logind, no session yet: IdleHint={seen["IdleHint"]} '
            f'IdleSinceHint={seen["IdleSinceHint"]} IdleSinceHintMonotonic='
            f'{seen["IdleSinceHintMonotonic"]}; logind started at '
            f'{seen["logind started"]}, active at {seen["logind active"]}, '
            f'now {seen["now"]} (monotonic microseconds)')
        for idle, gate in seen['gates'].items():
            say(f'velmora-idle {idle}: exit {gate["rc"]}, {gate["out"]} '
                f'(monotonic {gate["before"]["monotonic"]} to '
                f'{gate["after"]["monotonic"]})')
        self.assertEqual(seen['sessions'], '')
        self.assertEqual(seen['IdleHint'], 'true')
        # Debian 12's logind counts a machine without sessions idle since
        # logind itself started, not since forever.
        self.assertNotEqual(seen['IdleSinceHint'], 0)
        self.assertGreaterEqual(seen['IdleSinceHintMonotonic'],
                                seen['logind started'])
        self.assertLessEqual(seen['IdleSinceHintMonotonic'],
                             seen['logind active'])
        # So the gate waits for the idle time after boot, counted on
        # CLOCK_MONOTONIC from that stamp: the figure it gives is the one
        # the stamp implies, whatever the wall clock did since boot.
        stamp = seen['IdleSinceHintMonotonic']
        short, long = seen['gates']['10s'], seen['gates']['1h']
        self.assertGreaterEqual(short['before']['monotonic'],
                                stamp + 10 * SECOND)
        self.assertEqual(short['rc'], 0, short['out'])
        self.assertRegex(short['out'], r'^velmora-idle: idle for .* \(at '
                         r'least 10 s\)$')
        self.assert_idle_for(short, stamp, seconds_said(short['out']))
        self.assertEqual(long['rc'], 1, long['out'])
        self.assertRegex(long['out'], r'^velmora-idle: idle for .*, less than '
                         r'1 h; skipping this run$')
        self.assert_idle_for(long, stamp, seconds_said(long['out']))

    def test_12_a_step_of_the_wall_clock_is_no_idleness(self):
        seen, stamp = self.stepped, self.after_boot['IdleSinceHintMonotonic']
        before = seen['before']['after']
        for name in ('forward', 'forecast', 'back'):
            run = seen[name]
            # How far the wall clock stood from where it would have been:
            # the step took effect around each run.
            step = ((run['after']['realtime'] - before['realtime'])
                    - (run['after']['monotonic'] - before['monotonic']))
            said = run['out'] if name != 'forecast' else json.loads(
                run['out'])['schedule']['gate']
            say(f'{name}, the wall clock {step / SECOND:+.0f} s off: exit '
                f'{run["rc"]}, {said} (monotonic {run["before"]["monotonic"]}'
                f' to {run["after"]["monotonic"]})')
            expected = -HOUR if name == 'back' else HOUR
            self.assertLess(abs(step - expected), 10 * SECOND, name)
        # No session came and logind's stamp stayed where it was.
        self.assertEqual(self.after_steps['sessions'], '')
        self.assertEqual(self.after_steps['IdleSinceHintMonotonic'], stamp)
        # An hour forward is no hour of idleness: the gate and the forecast
        # still wait for the idle time since logind's stamp.
        forward = seen['forward']
        self.assertEqual(forward['rc'], 1, forward['out'])
        self.assertRegex(forward['out'], r'^velmora-idle: idle for [^,]+, '
                         r'less than 30 min; skipping this run$')
        self.assert_idle_for(forward, stamp, seconds_said(forward['out']))
        gate = json.loads(seen['forecast']['out'])['schedule']['gate']
        self.assertEqual(gate['verdict'], 'not_yet', gate)
        self.assert_idle_for(seen['forecast'], stamp,
                             gate['idle_for_usec'] // SECOND)
        # An hour back keeps nothing awake that has been idle long enough.
        back = seen['back']
        self.assertEqual(back['rc'], 0, back['out'])
        self.assertRegex(back['out'], r'^velmora-idle: idle for .* \(at '
                         r'least 10 s\)$')
        self.assert_idle_for(back, stamp, seconds_said(back['out']))

    def test_20_idle_time_from_a_drop_in(self):
        m, v = self.machine, self.velmora
        self.addCleanup(v.edit, 'velmora.service', service_dropin())
        # The README's quoted form keeps "1h 30min" one value.
        v.edit('velmora.service',
               service_dropin(idle_time=HOUR_AND_A_HALF))
        idle_time = v.check()['schedule']['idle_time']
        say(f'velmora-check: {idle_time}')
        self.assertEqual(idle_time['usec'], 90 * 60 * 10**6)
        self.assertEqual(idle_time['text'], HOUR_AND_A_HALF)
        text = m.run([v.program('velmora-check')], check=False).out
        self.assertIn(f'1 h 30 min (VELMORA_IDLE_TIME={HOUR_AND_A_HALF})',
                      text)
        # The gate gets the whole of it (split at the blank, it would have
        # "1h" and "30min" is no assignment), and skips the run.
        cursor = self.cursor()
        self.start_service()
        gate = self.gate_lines(cursor)
        say(f'journal: {gate}')
        self.assertEqual(len(gate), 1, gate)
        self.assertRegex(gate[0], r'^velmora-idle: idle for [^,]+, less than '
                         r'1 h 30 min; skipping this run$')
        self.assertEqual(self.journal(cursor, SYSLOG_IDENTIFIER='velmora'), [])
        # A value that is no time span fails the unit, loudly.
        v.edit('velmora.service', service_dropin(idle_time='soon'))
        verdict = v.check()['verdict']
        say(f'velmora-check: {verdict["message"]}')
        self.assertEqual(verdict['forecast'], 'bad_idle_time')
        self.assertIn('"soon" is not a time span', verdict['message'])
        cursor = self.cursor()
        started = m.run(['systemctl', 'start', 'velmora.service'],
                        check=False, timeout=120)
        self.addCleanup(m.run, ['systemctl', 'reset-failed',
                                'velmora.service'])
        self.assertNotEqual(started.rc, 0)
        self.assertEqual(show(m, 'velmora.service', 'Result'), 'exit-code')
        said = self.wait_journal(cursor, 'velmora-idle: not an idle time',
                                 _SYSTEMD_UNIT='velmora.service')
        say(f'journal: {said}')
        self.assertEqual(said, ['velmora-idle: not an idle time: "soon"'])
        failed = [line for line in self.journal(cursor, UNIT='velmora.service')
                  if 'status=255' in line]
        self.assertTrue(failed, 'systemd did not say the gate failed')
        self.assertEqual(self.journal(cursor, SYSLOG_IDENTIFIER='velmora'), [])

    def test_30_hidden_processes_hedge_the_verdict(self):
        v = self.velmora
        with self.running('lab-listed', [ROOT_PROGRAM, '600']) as pid:
            self.assertEqual(v.check()['decision']['veto']['path'],
                             ROOT_PROGRAM)
            report = v.check(user='nobody', group='nogroup')
            verdict = report['verdict']
            say(f'velmora-check as nobody: exit {verdict["exit_code"]}, '
                f'{verdict["message"]}')
            self.assertIsNone(report['decision']['veto'])
            self.assertEqual(verdict['exit_code'], 3)
            self.assertTrue(verdict['hidden_could_change'])
            self.assertRegex(verdict['message'], r'^SLEEP .*, as far as this '
                             r'user can see \(\d+ process(es)? hidden\)$')
            self.assertIn(int(pid), [p['id'] for p in
                                     report['processes']['not_read']])
            # The service sees it, as the hedge warned.
            cursor = self.cursor()
            self.start_service()
            self.assertEqual(outcome(self.velmora_line(cursor)), 'no request')

    def test_40_long_paths_keep_it_awake(self):
        v = self.velmora
        for path in self.deep:
            # Through sh: systemd would take a "$" in the command line for
            # a variable.
            folder = path.rsplit('/', 1)[0]
            with self.subTest(length=len(path)), self.running(
                    'lab-deep', ['/bin/sh', '-c',
                                 f'cd {folder} && exec ./sleep 600']):
                say(f'a listed program at a path of {len(path)} bytes')
                self.assertEqual(v.check()['decision']['veto']['path'], path)
                cursor = self.cursor()
                self.start_service()
                self.assertRegex(self.velmora_line(cursor),
                                 rf'^no request: {re.escape(path)} matches '
                                 rf'line \d+ of \S+: {re.escape(DEEP)}/\*$')
                self.assert_no_suspend(f'{len(path)} bytes', 2)

    def test_50_each_lock_as_logind_weighs_it(self):
        for number, lock in enumerate(LOCKS):
            with self.subTest(lock.row), self.holding(
                    f'lab-lock-{number}', lock.who, lock.user, lock.what,
                    lock.mode, lock.command) as held:
                say(f'{lock.row}: {lock.what} lock, {lock.mode}, '
                    f'uid {held["uid"]}')
                self.forecast_agrees(lock, held)
                if lock.request == 'gate skips':
                    self.gate_skips_but_logind_accepts(held)
                else:
                    self.service_request_is(lock.request)

    # --- The steps of test_50 ----------------------------------------------

    def forecast_agrees(self, lock, held):
        """velmora-check lists the lock with its effect, as root and as an
        ordinary user, and its decision line and logind's answer follow."""
        v = self.velmora
        reports = {user: v.check(user=user) for user in (None, 'lab')}
        for user, report in reports.items():
            listed = [l for l in report['system']['locks']
                      if l['who'] == lock.who]
            self.assertEqual([(l['uid'], l['effect']) for l in listed],
                             [(held['uid'], lock.effect)], user)
        report = reports[None]
        message = report['verdict']['message']
        say(f'velmora-check: {message}')
        refusal = f', but logind refuses while "{lock.who}" holds a sleep lock'
        if lock.effect == 'refuses':
            self.assertIn(refusal, message)
        else:
            self.assertNotIn('logind refuses', message)
        if lock.request != 'gate skips':
            self.assertEqual(predicted(report), lock.request)

    def service_request_is(self, expected):
        m = self.machine
        cursor, since = self.cursor(), time.monotonic()
        ident = self.start_service_command()
        if expected == 'accepted':
            self.wait_suspended(since)
        m.finish_command(ident, ['systemctl', 'start'], 120)
        line = self.velmora_line(cursor)
        self.assertEqual(outcome(line), expected, line)
        if expected == 'refused':
            self.assertIn('(logind ', line)
            self.assert_stays_up(since, 'logind let the request through the '
                                 'lock')

    def gate_skips_but_logind_accepts(self, held):
        m, v = self.machine, self.velmora
        gate = v.check()['schedule']['gate']
        self.assertEqual(gate['verdict'], 'busy')
        named = (f'"{held["who"]}" (process {held["pid"]}) holds an idle '
                 'lock: "lab lock"')
        self.assertEqual(gate['busy'], [named])
        cursor, since = self.cursor(), time.monotonic()
        self.start_service()
        self.assert_no_suspend('an idle lock', 2)
        self.assertEqual(self.gate_lines(cursor), [
            f'velmora-idle: in use: {named}; skipping this run'])
        self.assertEqual(self.journal(cursor, SYSLOG_IDENTIFIER='velmora'), [])
        # Velmora run as the service runs it, without the gate: logind
        # takes the request through the idle lock.
        since = time.monotonic()
        argv = ['systemd-run', '--unit=lab-direct', '--collect',
                f'--uid={SERVICE_USER}', '-p',
                'AmbientCapabilities=CAP_SYS_PTRACE', v.program()]
        ident = m.start_command(argv)
        self.wait_suspended(since)
        m.finish_command(ident, argv, 60)
        self.assertEqual(outcome(self.velmora_line(cursor)), 'accepted')


if __name__ == '__main__':
    unittest.main()
