"""One compressed day of sleep and wake, in a guest of its own.

The shipped schedule (the timer every 10 minutes, an idle time of 20) is
scaled down: the timer fires every PERIOD seconds and the idle time is IDLE.
The day: the idle machine sleeps; it is woken with no one at it (as
Wake-on-LAN or an RTC alarm would) and must stay up for the whole idle time;
it is woken and someone logs in on the console and types for a while; it is
woken for a listed job that runs across several timer runs; it is woken and
a program holds a block lock for a while; then it hibernates with -h, and
after the resume waits the idle time again.

What counts is what the host sees: every SUSPEND event QMP reports (and the
power-off of each hibernation) is held against the timeline the day
expects. None may come while something should keep the machine awake, and
each expected one must come within one timer period of the moment the
machine has been idle long enough (plus the time the guest takes from the
request to S3 under TCG).
"""

import time
import unittest

from lab import case
from lab.linux_steps import LinuxSteps, say, show
from lab.velmora import (NEVER, SERVICE_USER, Velmora, service_dropin,
                         timer_dropin)

PERIOD = 10
IDLE = 3 * PERIOD
# Under TCG, from the gate's start to QMP's "suspended" (the request takes
# 1 to 7 s, the gate and Velmora a second or two).
LATENCY = 10
# A hibernation writes its image before the guest powers off.
HIBERNATE_LATENCY = 30
# The kernel moves a terminal's access time in steps of 8 seconds, and
# logind counts a console session idle from that time.
TTY_STEP = 8
LAB = '/usr/local/lib/velmora-lab'
JOB = f'{LAB}/job/backup'
LOGIND_DROPIN = '/etc/systemd/logind.conf.d/lab-idle.conf'


class DayGuest(LinuxSteps, case.GuestCase):
    name = 'day'

    @classmethod
    def prepare(cls):
        m = cls.machine
        cls.velmora = v = Velmora(m)
        v.install(case.settings['deb'])
        # logind counts a console session idle once its terminal has gone
        # unread for IdleActionSec= (30 minutes by default), and from the
        # moment it was last read: a day of a few minutes needs seconds.
        m.run(['mkdir', '-p', LOGIND_DROPIN.rsplit('/', 1)[0]])
        m.run(['tee', LOGIND_DROPIN], input='[Login]\nIdleActionSec=2s\n')
        m.run(['systemctl', 'restart', 'systemd-logind'])
        v.add_filters(f'{LAB}/job/*')
        m.run(['install', '-D', '-m', '755', '/usr/bin/sleep', JOB])
        v.edit('velmora.timer', timer_dropin(NEVER))
        v.schedule()
        v.edit('velmora.service', service_dropin(idle_time=f'{IDLE}s'))

    def setUp(self):
        self.timeline = []
        self.expected = 0

    def mark(self, what, at=None):
        at = time.monotonic() if at is None else at
        self.timeline.append((at, what))
        say(f'{at - self.day_started:6.1f} s  {what}')
        return at

    # --- What the host sees -----------------------------------------------

    def sleeps(self, what, idle_from, awake_until=None, since=None,
               slack=0.0):
        """The guest suspends once idle for IDLE seconds from `idle_from`
        (and not before `awake_until`, when something held it awake
        longer), within a timer period and the request's time of that; no
        suspend since `since` before then. Returns the SUSPEND's time."""
        m = self.machine
        earliest = max(idle_from + IDLE - slack, awake_until or 0)
        latest = max(idle_from + IDLE, awake_until or 0) + PERIOD + LATENCY
        since = idle_from if since is None else since
        event = m.qmp.wait_event({'SUSPEND'}, since,
                                 latest - time.monotonic())
        self.assertIsNotNone(
            event, f'{what}: no suspend within {latest - idle_from:.0f} s')
        self.expected += 1
        self.mark(f'SUSPEND ({what}), {event["at"] - idle_from:.1f} s after '
                  'the idle time started', event['at'])
        self.assertGreaterEqual(
            event['at'], earliest,
            f'{what}: suspended {earliest - event["at"]:.1f} s too early')
        self.assertEqual(m.wait_status('suspended', 10)[0], 'suspended')
        return event['at']

    def wake_day(self, asleep_for=0):
        """Wakes the guest after `asleep_for` seconds asleep, and marks it
        on the timeline; returns the WAKEUP's time."""
        time.sleep(asleep_for)
        return self.mark('WAKEUP (system_wakeup)', self.wake())

    def assert_wake_recorded(self):
        """The sleep hook recorded the wake that just happened: once
        systemd-sleep has run it (sleep.target stops after), the record is
        a moment of CLOCK_BOOTTIME a few seconds ago."""
        script = ('while systemctl -q is-active sleep.target; do sleep 0.2; '
                  'done; cat /run/velmora/last-wake /proc/uptime')
        record, uptime = self.machine.run(script, timeout=30).out.split()[:2]
        say(f'the sleep hook recorded the wake at {record} s of '
            f'CLOCK_BOOTTIME, now {uptime} s')
        self.assertLess(float(uptime) - float(record), 15)

    def gate_said(self, cursor):
        lines = self.journal(cursor, _SYSTEMD_UNIT='velmora.service')
        return [l for l in lines if l.startswith('velmora-idle:')]

    # --- Faults on the way ---------------------------------------------------

    def with_service(self, extra):
        """The service's drop-in with a short idle time and `extra` lines,
        until the case ends."""
        v = self.velmora
        self.addCleanup(v.edit, 'velmora.service',
                        service_dropin(idle_time=f'{IDLE}s'))
        v.edit('velmora.service', service_dropin(idle_time='1s') + extra)

    def test_10_logind_restarted_before_the_request(self):
        # Between the gate and Velmora: Velmora meets the new logind.
        m = self.machine
        self.with_service('ExecStartPre=+/bin/systemctl restart '
                          'systemd-logind\n')
        cursor, since = self.cursor(), time.monotonic()
        ident = self.start_service_command()
        self.wait_suspended(since)
        m.finish_command(ident, ['systemctl', 'start'], 120)
        line = self.velmora_line(cursor)
        self.assertTrue(line.startswith('asked for sleep: accepted'), line)

    def test_15_logind_restarted_during_the_request(self):
        # logind stops answering once Velmora has asked, and is restarted
        # while the request waits: the request ends, and says why.
        m = self.machine
        self.with_service('ExecStartPre=+/bin/systemctl kill --signal=STOP '
                          'systemd-logind\n')
        self.addCleanup(m.run, ['systemctl', 'kill', '--signal=CONT',
                                'systemd-logind'], check=False)
        cursor, since = self.cursor(), time.monotonic()
        ident = self.start_service_command()
        # Velmora has taken its snapshot and waits on the bus.
        deadline = time.monotonic() + 60
        while m.run(['pgrep', '-x', '-u', SERVICE_USER, 'velmora'],
                    check=False).rc:
            self.assertLess(time.monotonic(), deadline, 'Velmora never ran')
            time.sleep(0.5)
        time.sleep(2)
        m.run(['systemctl', 'restart', 'systemd-logind'])
        started = m.finish_command(ident, ['systemctl', 'start'], 120)
        self.assertEqual(started.rc, 0, started)
        self.assertEqual(show(m, 'velmora.service', 'Result'), 'success')
        line = self.velmora_line(cursor)
        self.assertRegex(line, r'^asked for sleep: refused \(logind '
                         r'SuspendWithFlags: org\.freedesktop\.DBus\.Error\.'
                         r'NoReply: ')
        self.assert_stays_up(since, 'logind was restarted')

    def test_20_no_system_bus(self):
        m, v = self.machine, self.velmora
        dead = 'unix:path=/run/velmora-lab-no-bus'
        self.with_service(f'Environment=DBUS_SYSTEM_BUS_ADDRESS={dead}\n')
        cursor, since = self.cursor(), time.monotonic()
        self.start_service()
        self.assertEqual(self.gate_lines(cursor), [
            'velmora-idle: cannot tell whether the machine is idle (no system '
            'bus: No such file or directory); skipping this run'])
        self.assertEqual(self.journal(cursor, SYSLOG_IDENTIFIER='velmora'), [])
        # Velmora itself, as the service runs it but without the gate.
        argv = ['systemd-run', '--unit=lab-no-bus', '--collect', '--wait',
                f'--uid={SERVICE_USER}', '-p',
                'AmbientCapabilities=CAP_SYS_PTRACE',
                f'--setenv=DBUS_SYSTEM_BUS_ADDRESS={dead}', v.program()]
        m.run(argv)
        line = self.velmora_line(cursor)
        self.assertRegex(line, r'^asked for sleep: refused \(no system bus\)')
        self.assert_stays_up(since, 'there is no bus')

    def test_30_listed_programs_that_exit_during_the_snapshot(self):
        # Listed programs that live for a hundredth of a second, one after
        # the other, beside one that runs on: processes vanish under the
        # walk, and the run still ends in a veto and a line.
        m = self.machine
        self.with_service('')
        storm = ['/bin/sh', '-c', f'while :; do {JOB} 0.01; done']
        with self.running('lab-storm', storm), \
                self.running('lab-job', [JOB, '600']):
            for run in range(5):
                cursor, since = self.cursor(), time.monotonic()
                self.start_service()
                self.assertEqual(show(m, 'velmora.service', 'Result'),
                                 'success')
                self.assertRegex(self.velmora_line(cursor),
                                 rf'^no request: {JOB} matches line \d+ ')
                self.assert_stays_up(since, f'run {run}')

    def test_40_listed_program_upgraded_while_it_runs(self):
        # The package manager replaces the file: the process runs the old
        # one, whose link ends in " (deleted)". It still runs, so it vetoes.
        m = self.machine
        self.with_service('')
        with self.running('lab-job', [JOB, '600']) as pid:
            m.run(['install', '-m', '755', '/usr/bin/sleep', JOB])
            link = m.run(['readlink', f'/proc/{pid}/exe']).out.strip()
            say(f'/proc/{pid}/exe -> {link}')
            self.assertEqual(link, f'{JOB} (deleted)')
            cursor, since = self.cursor(), time.monotonic()
            self.start_service()
            self.assertRegex(self.velmora_line(cursor),
                             rf'^no request: {JOB} matches line \d+ ')
            self.assert_stays_up(since, 'an upgraded program runs')

    # --- The day ------------------------------------------------------------

    def test_90_day(self):
        m, v = self.machine, self.velmora
        self.day_started = time.monotonic()
        cursor = self.cursor()
        # Night: nobody there. With no session, logind counts the machine
        # idle since logind started.
        m.run(['systemctl', 'restart', 'systemd-logind'])
        restarted = self.mark('logind restarted')
        v.edit('velmora.timer', timer_dropin(f'*:*:0/{PERIOD}'))
        self.mark(f'timer every {PERIOD} s, idle time {IDLE} s')
        self.sleeps('idle since logind started', restarted, slack=2)

        # An unattended wake, after a sleep long enough for the timer to
        # miss an elapse, which systemd fires at the resume.
        woke = self.wake_day(asleep_for=PERIOD + 2)
        self.assert_wake_recorded()
        self.sleeps('the whole idle time after an unattended wake', woke)
        woke = self.wake_day()
        gate = self.gate_said(cursor)
        say(f'the gate since the day began: {gate}')
        waking = [line for line in gate if line.startswith('velmora-idle: '
                                                           'woke ')]
        self.assertTrue(waking, gate)
        # The elapse systemd fires at the resume comes within moments of the
        # wake, later only on a busy host: what matters is that it counts
        # from the wake and skips.
        self.assertRegex(waking[0], r'^velmora-idle: woke [0-9]+ s ago, less '
                         rf'than {IDLE} s; skipping this run$')
        self.assertTrue(any(line.startswith('velmora-idle: idle for ') and
                            'since the last wake' in line for line in gate),
                        gate)

        # Someone logs in within the idle time and types for longer than
        # the idle time.
        self.log_in_on_tty1(end=False)
        self.mark('logged in on tty1')
        busy_until = time.monotonic() + IDLE + PERIOD
        while time.monotonic() < busy_until:
            self.type_on_console('true')
            time.sleep(3)
        typed = self.mark('last key typed')
        self.sleeps('the console idle after the login', typed, since=woke,
                    slack=TTY_STEP)

        # Woken for a job that runs across several timer runs.
        woke = self.wake_day()
        cursor = self.cursor()
        with self.running('lab-job', [JOB, '600']):
            self.mark('listed job started')
            time.sleep(IDLE + 2 * PERIOD)
        ended = self.mark('listed job ended')
        self.sleeps('once the job ended', woke, awake_until=ended)
        woke = self.wake_day()
        vetoes = [l for l in self.journal(cursor, SYSLOG_IDENTIFIER='velmora')
                  if l.startswith(f'no request: {JOB} matches')]
        say(f'Velmora named the job in {len(vetoes)} runs')
        self.assertGreaterEqual(len(vetoes), 2)

        # A program holds a block lock for longer than the idle time.
        cursor = self.cursor()
        with self.holding('lab-lock', 'lab: the nightly backup'):
            self.mark('block sleep lock taken')
            time.sleep(IDLE + 2 * PERIOD)
        released = self.mark('block sleep lock released')
        self.sleeps('once the lock was released', woke, awake_until=released)
        woke = self.wake_day()
        refused = [l for l in self.journal(cursor, SYSLOG_IDENTIFIER='velmora')
                   if l.startswith('asked for sleep: refused')]
        say(f'logind refused {len(refused)} requests while the lock held')
        self.assertGreaterEqual(len(refused), 1)

        # Evening: hibernation, as the README's -h drop-in asks, and once
        # more after the resume.
        v.edit('velmora.service',
               service_dropin(v.program(), idle_time=f'{IDLE}s'))
        suspends = [e for e in m.qmp.events if e['event'] == 'SUSPEND' and
                    e['at'] >= self.day_started]
        self.assertEqual(len(suspends), self.expected,
                         'a suspend the timeline did not expect')
        boot_id = m.boot_id
        self.hibernates('the idle time after the wake', woke)
        m.start()
        # The guest woke a moment before its agent answered again.
        resumed = self.mark('resumed from hibernation, the agent answers')
        self.assertEqual(m.boot_id, boot_id, 'a fresh boot, not a resume')
        self.hibernates('the whole idle time after the resume', resumed)
        self.mark('the day ends')

    def hibernates(self, what, idle_from):
        """As sleeps(), for a hibernation: the guest writes its image and
        powers off (QMP SHUTDOWN, guest-shutdown)."""
        m = self.machine
        latest = idle_from + IDLE + PERIOD + HIBERNATE_LATENCY
        self.assertTrue(m.wait_exit(latest - time.monotonic()),
                        f'{what}: no hibernation in time')
        shutdowns = [e for e in m.last_events if e['event'] == 'SHUTDOWN'
                     and e['at'] >= idle_from]
        self.assertEqual(len(shutdowns), 1)
        self.assertEqual(shutdowns[0]['data']['reason'], 'guest-shutdown')
        self.mark(f'powered off ({what}), '
                  f'{shutdowns[0]["at"] - idle_from:.1f} s after the idle '
                  'time started', shutdowns[0]['at'])
        self.assertGreaterEqual(shutdowns[0]['at'], idle_from + IDLE,
                                f'{what}: hibernated too early')
        self.assertNotIn('SUSPEND', [e['event'] for e in m.last_events
                                     if e['at'] >= idle_from])


if __name__ == '__main__':
    unittest.main()
