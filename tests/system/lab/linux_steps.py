"""What the Linux cases do and observe in the guest: the journal since a
point, Velmora's line in it, the run state through QMP, locks held by
services, and what velmora-check's account predicts."""

import json
import re
import time

from lab import case

# How long the guest must stay running for "no suspend" to count.
QUIET_SECONDS = 8
# Under TCG, from the request to the guest's S3.
SLEEP_SECONDS = 120


def block_sleep_locks(report):
    return [lock for lock in report['system']['locks']
            if 'sleep' in lock['what'] and lock['mode'] == 'block']


def predicted(report):
    """What velmora-check's account says logind will do with Velmora's
    request: 'no request', 'accepted' or 'refused'."""
    if report['decision']['request'] is None:
        return 'no request'
    system = report['system']
    answer = system['can_hibernate' if report['decision']['hibernate']
                    else 'can_sleep']
    if answer == 'yes' and not block_sleep_locks(report):
        return 'accepted'
    return 'refused'


def outcome(line):
    """The same, from Velmora's own line in the journal."""
    if line.startswith('kept awake: '):
        return 'no request'
    match = re.match(r'asked for (sleep|hibernation): (accepted|refused)', line)
    if not match:
        raise AssertionError(f'not a line of Velmora\'s: {line!r}')
    return match.group(2)


class LinuxSteps:
    """Mixed into a test case whose `machine` is the guest."""

    def cursor(self):
        out = self.machine.run(['journalctl', '-n', '0', '--show-cursor',
                                '-q']).out
        return out.split('cursor: ', 1)[1].strip()

    def journal(self, cursor, **fields):
        """The messages since `cursor` whose journal fields have the given
        values (journalctl's own matches skip entries after a cursor)."""
        out = self.machine.run(
            ['journalctl', '--no-pager', '-o', 'json', '--after-cursor', cursor,
             '--output-fields=MESSAGE,SYSLOG_IDENTIFIER,_SYSTEMD_UNIT,'
             '_TRANSPORT']).out
        entries = [json.loads(line) for line in out.splitlines()]
        return [e['MESSAGE'] for e in entries
                if isinstance(e.get('MESSAGE'), str) and
                all(e.get(k) == v for k, v in fields.items())]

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

    def velmora_line(self, cursor):
        """Velmora's one line for the run since `cursor`."""
        self.wait_journal(cursor, SYSLOG_IDENTIFIER='velmora')
        self.machine.run(['journalctl', '--sync'])
        lines = self.journal(cursor, SYSLOG_IDENTIFIER='velmora')
        self.assertEqual(len(lines), 1, f'Velmora\'s lines: {lines}')
        print(f'\n    journal: {lines[0]}', end=' ', flush=True)
        return lines[0]

    def gate_lines(self, cursor):
        """velmora-idle's lines since `cursor`, in the service's journal."""
        return self.wait_journal(cursor, 'velmora-idle:',
                                 _SYSTEMD_UNIT='velmora.service')

    def kernel_said(self, cursor, text):
        return any(text in line
                   for line in self.journal(cursor, _TRANSPORT='kernel'))

    def start_service(self):
        self.machine.run(['systemctl', 'start', 'velmora.service'],
                         timeout=120)

    def assert_no_suspend(self, what):
        self.assertTrue(self.machine.stays('running', QUIET_SECONDS),
                        f'{what}: the guest left the running state')

    def wait_suspended(self, since):
        """Waits for QMP's SUSPEND and "suspended"; wakes the guest."""
        m = self.machine
        event = m.qmp.wait_event({'SUSPEND'}, since, SLEEP_SECONDS)
        self.assertIsNotNone(event, f'no SUSPEND event in {SLEEP_SECONDS} s')
        states = m.wait_status('suspended', 10)
        self.assertEqual(states[0], 'suspended', f'run states seen: {states}')
        print('\n    QMP: SUSPEND event, query-status "suspended"', end=' ',
              flush=True)
        case.timed('  request to "suspended"', event['at'] - since)
        self.wake()

    def wake(self):
        m = self.machine
        since = time.monotonic()
        m.qmp.command('system_wakeup')
        self.assertIsNotNone(m.qmp.wait_event({'WAKEUP'}, since, 60))
        self.assertEqual(m.wait_status('running', 60)[0], 'running')
        self.assertEqual(m.hello(60), m.boot_id, 'not the same boot')
        print('\n    QMP: system_wakeup, WAKEUP event, "running" again',
              end=' ', flush=True)
        case.timed('  system_wakeup to the agent', time.monotonic() - since)

    def hold_lock(self, unit, who, user=None):
        """A block sleep lock held by a service, as root or as `user`."""
        argv = ['systemd-run', f'--unit={unit}', '--collect']
        if user:
            argv.append(f'--uid={user}')
        self.machine.run(argv + ['systemd-inhibit', '--what=sleep',
                                 '--mode=block', f'--who={who}',
                                 '--why=lab lock', 'sleep', '600'])
        self.addCleanup(self.machine.run, ['systemctl', 'stop', unit],
                        check=False)
        deadline = time.monotonic() + 30
        while who not in self.machine.run(['systemd-inhibit', '--list']).out:
            self.assertLess(time.monotonic(), deadline, f'{who}: no lock')
            time.sleep(0.5)
