"""velmora-check --history against the real journal, in a guest of its own.

The guest lives through a scripted night: the timer starts the service five
times, each once (OnActiveSec= after a restart of the timer, so that each
start is the timer's and no other run slips in). The first two runs meet an
idle lock, so the gate skips them; the next two meet a listed backup
program, which keeps the machine awake; the last asks for sleep, logind
accepts, the guest suspends and QMP's system_wakeup wakes it. Then
velmora-check --history --json must tell exactly those events, with the
right counts, program and line, and nothing else.
"""

import json
import time

from lab import case
from lab.linux_steps import LinuxSteps, say
from lab.velmora import (CONFIG, PROGRAMS, Velmora, as_user,
                         service_dropin)

LAB = '/usr/local/lib/velmora-lab'
BACKUP = f'{LAB}/backup/nightly'
BACKUP_FILTER = f'{LAB}/backup/*'
# Each restart of the timer starts the service once, a second later.
ONCE = '[Timer]\nOnCalendar=\nOnActiveSec=1s\nAccuracySec=1s\n'
RUN_ID = '34550fb0f5404beeb8596f566f3d9d74'
GATE_ID = '0d953c758e2d4642bddbbc52ef02b9dc'


class HistoryGuest(LinuxSteps, case.GuestCase):
    name = 'history'

    @classmethod
    def prepare(cls):
        m = cls.machine
        cls.velmora = v = Velmora(m)
        v.install(case.settings['deb'])
        v.schedule()
        # Stopped before its schedule changes: a timer running when
        # OnActiveSec= appears would fire at once.
        m.run(['systemctl', 'stop', 'velmora.timer'])
        v.edit('velmora.timer', ONCE)
        v.edit('velmora.service', service_dropin())
        v.add_filters(BACKUP_FILTER)
        cls.filter_line = len(m.run(['cat', CONFIG]).out.splitlines())
        m.run(['install', '-D', '-m', '755', '/usr/bin/sleep', BACKUP])
        # Only what the night does from here on counts.
        time.sleep(1.1)
        cls.since = int(m.run(['date', '+%s']).out)
        time.sleep(1.1)

    # --- The night --------------------------------------------------------

    def timer_run(self, expect_run):
        """Restarts the timer, which starts the service once; waits for the
        gate's entry and, when the gate lets the run through, Velmora's."""
        cursor = self.cursor()
        self.machine.run(['systemctl', 'restart', 'velmora.timer'])
        gate = self.wait_ids(cursor, GATE_ID)
        run = self.wait_ids(cursor, RUN_ID) if expect_run else None
        return gate, run

    def wait_ids(self, cursor, message_id, timeout=120):
        deadline = time.monotonic() + timeout
        while True:
            # All of them, then filtered here: journalctl's own matches skip
            # entries after a cursor.
            out = self.machine.run(
                ['journalctl', '--no-pager', '-o', 'json', '--all',
                 '--after-cursor', cursor]).out
            entries = [e for e in map(json.loads, out.splitlines())
                       if e.get('MESSAGE_ID') == message_id]
            if entries:
                self.assertEqual(len(entries), 1, entries)
                say(f'journal: {entries[0]["MESSAGE"]}')
                return entries[0]
            self.assertLess(time.monotonic(), deadline,
                            f'no entry {message_id} after {timeout} s')
            time.sleep(1)

    def night(self):
        m = self.machine
        with self.holding('lab-night-lock', 'lab: night lock', what='idle'):
            for _ in range(2):
                gate, _ = self.timer_run(expect_run=False)
                self.assertEqual(gate['VELMORA_GATE'], 'busy')
                self.assertEqual(gate['VELMORA_IDLE_WANTED'], '10000000')
                self.assertIn('holds an idle lock', gate['VELMORA_IN_USE'])
        # logind counts idleness again from the lock's end.
        time.sleep(12)
        with self.running('lab-backup', [BACKUP, '600']):
            for _ in range(2):
                gate, run = self.timer_run(expect_run=True)
                self.assertEqual(gate['VELMORA_GATE'], 'idle')
                self.assertEqual(run['VELMORA_OUTCOME'], 'kept-awake')
                self.assertEqual(run['VELMORA_PROGRAM'], BACKUP)
                self.assertEqual(run['VELMORA_LINE'], str(self.filter_line))
        since = time.monotonic()
        cursor = self.cursor()
        m.run(['systemctl', 'restart', 'velmora.timer'])
        self.wait_suspended(since)
        self.assertEqual(self.wait_ids(cursor, RUN_ID)['VELMORA_OUTCOME'],
                         'accepted')
        self.wait_ids(cursor, '8811e6df2a8e40f58a94cea26f8ebf14')  # woke
        m.run(['systemctl', 'stop', 'velmora.timer'])

    # --- What velmora-check tells of it -------------------------------------

    def test_history_tells_the_night_and_nothing_else(self):
        self.night()
        m, v = self.machine, self.velmora
        result = m.run([v.program('velmora-check'), '--history', '--since',
                        f'@{self.since}', '--json'], check=False)
        self.assertEqual(result.rc, 0, result)
        report = json.loads(result.out)
        say(f'--history: {report["service_starts"]} starts, gate '
            f'{report["gate"]}, vetoes {report["vetoes"]}, requests '
            f'{report["requests"]}, sleeps {report["sleeps"]}, notes '
            f'{report["notes"]}')
        self.assertEqual(report['records']['access'], 'read')
        self.assertEqual(
            [e['kind'] for e in report['timeline']],
            ['service_start', 'gate'] * 2 +
            ['service_start', 'gate', 'run'] * 3 + ['sleep', 'wake'])
        self.assertEqual(report['service_starts'], 5)
        gate = report['gate']
        self.assertEqual((gate['passed'], gate['skipped']), (3, 2))
        self.assertEqual(len(gate['skips']), 1, gate)
        self.assertEqual(gate['skips'][0]['count'], 2)
        self.assertRegex(gate['skips'][0]['reason'],
                         r'^"lab: night lock" \(process \d+\) holds an idle '
                         r'lock: "lab lock"$')
        # Velmora names the file it reads: the link beside it.
        self.assertEqual(report['vetoes'], [{
            'program': BACKUP, 'config': f'{PROGRAMS}/Velmora.ini',
            'line': self.filter_line,
            'line_text': BACKUP_FILTER, 'count': 2}])
        self.assertEqual(
            [(r['by'], r['hibernate'], r['result']) for r in
             report['requests']], [('velmora', False, 'accepted')])
        sleeps = report['sleeps']
        self.assertEqual(len(sleeps), 1)
        self.assertEqual(sleeps[0]['state'], 'suspend')
        self.assertIsNotNone(sleeps[0]['end'])
        awake = report['longest_awake']
        self.assertEqual(awake['runs'], 3)
        self.assertEqual([w['count'] for w in awake['why']], [2])
        self.assertIn(BACKUP, awake['why'][0]['reason'])
        self.assertEqual(report['notes'], [])

        text = m.run([v.program('velmora-check'), '--history', '--since',
                      f'@{self.since}']).out
        say('--history:\n' + text)
        self.assertIn(f'    2 × {BACKUP}, line {self.filter_line} of '
                      f'{PROGRAMS}/Velmora.ini: {BACKUP_FILTER}\n', text)
        self.assertIn('  The service started 5 times.\n', text)

    def test_ordinary_user_is_told_to_use_sudo(self):
        m, v = self.machine, self.velmora
        result = m.run(as_user([v.program('velmora-check'), '--history']),
                       check=False)
        say(result.out.strip())
        self.assertEqual(result.rc, 6, result)
        self.assertIn('This user cannot read the system journal: run it with '
                      'sudo or as a member of systemd-journal or adm.',
                      result.out)
