"""What the Linux cases do and observe in the guest: the journal since a
point, Velmora's line in it, the run state through QMP, programs and locks
held by services, a login on the console, and what velmora-check's account
predicts."""

import contextlib
import json
import re
import time

from lab import case
from lab.velmora import IDLE_SECONDS, as_user

# How long the guest must stay running for "no suspend" to count.
QUIET_SECONDS = 8
# Under TCG, from the request to the guest's S3.
SLEEP_SECONDS = 120
# The journal fields the cases look at.
FIELDS = ('MESSAGE', 'SYSLOG_IDENTIFIER', '_SYSTEMD_UNIT', 'UNIT',
          '_TRANSPORT', '_UID', '_CAP_EFFECTIVE', 'PRIORITY')
AUTOLOGIN = '/etc/systemd/system/getty@tty1.service.d/autologin.conf'


def block_sleep_locks(report):
    return [lock for lock in report['system']['locks']
            if 'sleep' in lock['what'].split(':') and lock['mode'] == 'block']


def predicted(report):
    """What velmora-check's account says logind will do with the
    service's request: 'no request', 'accepted' or 'refused'. Each lock
    carries its effect on that request, as velmora-check weighs it."""
    if report['decision']['request'] is None:
        return 'no request'
    system = report['system']
    answer = system['can_hibernate' if report['decision']['hibernate']
                    else 'can_sleep']
    refusing = [lock for lock in system['locks']
                if lock['effect'] in ('refuses', 'refuses_unless_own')]
    if answer == 'yes' and not refusing:
        return 'accepted'
    return 'refused'


def outcome(line):
    """The same, from Velmora's own line in the journal."""
    if line.startswith('no request: '):
        return 'no request'
    match = re.match(r'asked for (sleep|hibernation): (accepted|refused)', line)
    if not match:
        raise AssertionError(f'not a line of Velmora\'s: {line!r}')
    return match.group(2)


def journal_cursor(machine):
    out = machine.run(['journalctl', '-n', '0', '--show-cursor', '-q']).out
    return out.split('cursor: ', 1)[1].strip()


def journal_entries(machine, cursor, **fields):
    """The entries since `cursor` whose journal fields have the given values
    (journalctl's own matches skip entries after a cursor)."""
    # --all: without it, journalctl gives a field over 4,096 bytes (a long
    # path in Velmora's line) as null.
    out = machine.run(
        ['journalctl', '--no-pager', '-o', 'json', '--all', '--after-cursor',
         cursor, '--output-fields=' + ','.join(FIELDS)]).out
    entries = [json.loads(line) for line in out.splitlines()]
    return [e for e in entries if isinstance(e.get('MESSAGE'), str) and
            all(e.get(k) == v for k, v in fields.items())]


def show(machine, unit, prop):
    return machine.run(['systemctl', 'show', '-P', prop, unit]).out.strip()


def unit_state(machine, unit):
    """[is-enabled, is-active], as systemctl answers them."""
    return [machine.run(['systemctl', 'is-' + state, unit],
                        check=False).out.strip()
            for state in ('enabled', 'active')]


def say(text):
    """A line of what the host saw, under the case's name in the log."""
    print(f'\n    {text}', end=' ', flush=True)


class LinuxSteps:
    """Mixed into a test case whose `machine` is the guest."""

    # --- The journal ------------------------------------------------------

    def cursor(self):
        return journal_cursor(self.machine)

    def entries(self, cursor, **fields):
        return journal_entries(self.machine, cursor, **fields)

    def journal(self, cursor, **fields):
        return [e['MESSAGE'] for e in self.entries(cursor, **fields)]

    def wait_journal(self, cursor, prefix='', timeout=30, **fields):
        """The messages as journal() gives them that start with `prefix`,
        once there is one: journald takes in syslog and service output in
        its own time."""
        deadline = time.monotonic() + timeout
        while True:
            lines = [l for l in self.journal(cursor, **fields)
                     if l.startswith(prefix)]
            if lines or time.monotonic() > deadline:
                return lines
            time.sleep(1)

    def velmora_entry(self, cursor):
        """Velmora's one journal entry for the run since `cursor`."""
        self.wait_journal(cursor, SYSLOG_IDENTIFIER='velmora')
        self.machine.run(['journalctl', '--sync'])
        found = self.entries(cursor, SYSLOG_IDENTIFIER='velmora')
        self.assertEqual(len(found), 1,
                         f'Velmora\'s lines: {[e["MESSAGE"] for e in found]}')
        say(f'journal: {found[0]["MESSAGE"]}')
        return found[0]

    def velmora_line(self, cursor):
        return self.velmora_entry(cursor)['MESSAGE']

    def gate_lines(self, cursor):
        """velmora-idle's lines since `cursor`, in the service's journal."""
        return self.wait_journal(cursor, 'velmora-idle:',
                                 _SYSTEMD_UNIT='velmora.service')

    def kernel_said(self, cursor, text):
        return any(text in line
                   for line in self.journal(cursor, _TRANSPORT='kernel'))

    # --- Units --------------------------------------------------------------

    def settle_after_wake(self):
        """Waits until the idle gate, which counts the lab's idle time from
        the guest's last wake, lets a run through again."""
        left = self.machine.woke_at + IDLE_SECONDS + 1 - time.monotonic()
        if left > 0:
            time.sleep(left)

    def start_service_command(self):
        """Starts velmora.service, once the gate would let it run, without
        waiting for it; returns the command's number for finish_command."""
        self.settle_after_wake()
        return self.machine.start_command(['systemctl', 'start',
                                           'velmora.service'])

    def start_service(self):
        self.settle_after_wake()
        self.machine.run(['systemctl', 'start', 'velmora.service'],
                         timeout=120)

    # --- The run state --------------------------------------------------

    def assert_no_suspend(self, what, seconds):
        self.assertTrue(self.machine.stays('running', seconds),
                        f'{what}: the guest left the running state')

    def assert_stays_up(self, since, what):
        """No SUSPEND from `since` to QUIET_SECONDS from now, and still
        running; wakes the guest and fails if it did suspend."""
        m = self.machine
        if m.qmp.wait_event({'SUSPEND'}, since, QUIET_SECONDS):
            self.wake()
            self.fail(f'the guest suspended: {what}')
        self.assertEqual(m.status(), 'running', what)

    def wait_suspended(self, since):
        """Waits for QMP's SUSPEND and "suspended"; wakes the guest."""
        m = self.machine
        event = m.qmp.wait_event({'SUSPEND'}, since, SLEEP_SECONDS)
        self.assertIsNotNone(event, f'no SUSPEND event in {SLEEP_SECONDS} s')
        states = m.wait_status('suspended', 10)
        self.assertEqual(states[0], 'suspended', f'run states seen: {states}')
        say('QMP: SUSPEND event, query-status "suspended"')
        case.timed('  request to "suspended"', event['at'] - since)
        self.wake()

    def wake(self):
        """Wakes the guest through QMP, as an RTC alarm or Wake-on-LAN
        would; returns the time of QMP's WAKEUP event."""
        m = self.machine
        since = time.monotonic()
        m.qmp.command('system_wakeup')
        event = m.qmp.wait_event({'WAKEUP'}, since, 60)
        self.assertIsNotNone(event, 'no WAKEUP event')
        self.assertEqual(m.wait_status('running', 60)[0], 'running')
        self.assertEqual(m.hello(60), m.boot_id, 'not the same boot')
        m.woke_at = event['at']
        say('QMP: system_wakeup, WAKEUP event, "running" again')
        case.timed('  system_wakeup to the agent', time.monotonic() - since)
        return event['at']

    # --- Programs, locks and sessions -------------------------------------

    @contextlib.contextmanager
    def running(self, unit, argv, user=None):
        """argv as a transient service of root's or of `user`'s (no
        session) while the block runs; gives its main process id."""
        m = self.machine
        command = ['systemd-run', f'--unit={unit}', '--collect']
        if user:
            command.append(f'--uid={user}')
        m.run(command + list(argv))
        try:
            yield show(m, unit, 'MainPID')
        finally:
            m.run(['systemctl', 'stop', unit], check=False)

    @contextlib.contextmanager
    def holding(self, unit, who, user=None, what='sleep', mode='block',
                command=('sleep', '600')):
        """A lock taken with systemd-inhibit around `command`, in a service
        of root's or of `user`'s, while the block runs; gives the lock as
        logind lists it (who, uid, pid...)."""
        argv = ['systemd-inhibit', f'--what={what}', f'--mode={mode}',
                f'--who={who}', '--why=lab lock', *command]
        with self.running(unit, argv, user):
            deadline = time.monotonic() + 30
            while True:
                locks = [lock for lock in self.logind_locks()
                         if lock['who'] == who]
                if locks:
                    break
                self.assertLess(time.monotonic(), deadline, f'{who}: no lock')
                time.sleep(0.5)
            yield locks[0]

    def logind_locks(self):
        """logind's locks as ListInhibitors gives them."""
        out = self.machine.run(
            ['busctl', '--json=short', 'call', 'org.freedesktop.login1',
             '/org/freedesktop/login1', 'org.freedesktop.login1.Manager',
             'ListInhibitors']).out
        keys = ('what', 'who', 'why', 'mode', 'uid', 'pid')
        return [dict(zip(keys, row)) for row in json.loads(out)['data'][0]]

    def wait_readable(self, pid, readable):
        """Until whether an ordinary user can read the program of process
        `pid` is `readable` (a program may make itself unreadable once it
        runs)."""
        deadline = time.monotonic() + 30
        while self.machine.run(as_user(['readlink', f'/proc/{pid}/exe']),
                               check=False).rc != (0 if readable else 1):
            self.assertLess(time.monotonic(), deadline,
                            f'process {pid}: not readable={readable}')
            time.sleep(0.5)

    def log_in_on_tty1(self, user='lab', end=True):
        """A real login session of `user` on the first virtual console
        (autologin), its shell waiting for input; ended when the case
        ends, unless `end` is false (a case that powers the guest off)."""
        m = self.machine
        m.run(['mkdir', '-p', AUTOLOGIN.rsplit('/', 1)[0]])
        m.run(['tee', AUTOLOGIN], input='[Service]\nExecStart=\nExecStart=-'
              f'/sbin/agetty --autologin {user} --noclear %I $TERM\n')
        m.run('systemctl daemon-reload && systemctl restart getty@tty1')
        if end:
            self.addCleanup(self.end_sessions, user)
        deadline = time.monotonic() + 60
        while m.run(['pgrep', '-u', user, '-t', 'tty1', 'bash'],
                    check=False).rc:
            self.assertLess(time.monotonic(), deadline,
                            'no login shell on tty1\n'
                            + m.run('loginctl list-sessions').out)
            time.sleep(1)
        sessions = m.run(['loginctl', 'list-sessions', '--no-legend']).out
        self.assertRegex(sessions, rf'\b{user}\b.*\btty1\b')

    def end_sessions(self, user):
        m = self.machine
        m.run(['rm', '-f', AUTOLOGIN])
        m.run(f'systemctl daemon-reload && loginctl terminate-user {user}; '
              'systemctl restart getty@tty1')
        deadline = time.monotonic() + 60
        while m.run(['loginctl', 'list-sessions', '--no-legend']).out.strip():
            if time.monotonic() > deadline:
                raise AssertionError('the session did not end')
            time.sleep(1)

    def logind_idle_hint(self):
        """logind's IdleHint for the whole machine: 'true' or 'false'."""
        return self.machine.run(
            ['busctl', 'get-property', 'org.freedesktop.login1',
             '/org/freedesktop/login1', 'org.freedesktop.login1.Manager',
             'IdleHint']).out.split()[-1]

    def type_on_console(self, text):
        """Keys typed on the guest's keyboard through QMP, then Enter."""
        names = {' ': 'spc', '/': 'slash', '-': 'minus', '.': 'dot'}
        for key in text:
            self.machine.qmp.command('send-key', keys=[
                {'type': 'qcode', 'data': names.get(key, key)}])
        self.machine.qmp.command('send-key',
                                 keys=[{'type': 'qcode', 'data': 'ret'}])
