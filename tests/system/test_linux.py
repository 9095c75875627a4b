"""Velmora's Debian package on a real systemd and logind, in one guest.

The set-up installs the previous release, sets it up as the README says and
upgrades it to the tree's package. The cases then go through the real timer
or `systemctl start velmora.service`, and what counts is what the host sees:
QEMU's run state and events through QMP, and the guest's journal. Their
order matters: the hibernation ends the boot, and its resume is the last
case.
"""

import re
import time
import unittest

from lab import case
from lab.linux_steps import (QUIET_SECONDS, LinuxSteps, block_sleep_locks,
                             outcome, predicted)
from lab.velmora import Velmora, as_user

PLAYER = '/usr/local/lib/velmora-lab/player/player'
PLAYER_FILTER = '/usr/local/lib/velmora-lab/player/*'
# Short enough for the lab; written as the README writes idle times.
IDLE_TIME = '10s'
# A schedule that never fires during a run: the cases start the service
# themselves, or point the timer at one moment.
NEVER = '2099-12-31 23:59:00'


def service_dropin(program=None):
    """The service's drop-in; with `program`, hibernation as the README
    shows it."""
    text = f'[Service]\nEnvironment=VELMORA_IDLE_TIME={IDLE_TIME}\n'
    if program:
        text += f'ExecStart=\nExecStart={program} -h\n'
    return text


def timer_dropin(when):
    return f'[Timer]\nOnCalendar=\nOnCalendar={when}\nAccuracySec=1s\n'


class LinuxGuest(LinuxSteps, case.GuestCase):
    name = 'linux'

    @classmethod
    def prepare(cls):
        m = cls.machine
        cls.velmora = v = Velmora(m)
        previous, current = case.settings['previous_deb'], case.settings['deb']
        started = time.monotonic()
        v.install(previous)
        cls.versions = [v.version()]
        v.schedule()
        v.add_filters(PLAYER_FILTER)
        v.set_service(service_dropin(v.program()))
        v.set_timer(timer_dropin(NEVER))
        cls.before = cls.settings_now()
        case.timed('linux: previous package installed and set up',
                   time.monotonic() - started)
        started = time.monotonic()
        same = m.run(['dpkg-deb', '-f', current, 'Version']).out.strip() == \
            cls.versions[0]
        v.install(current, reinstall=same)
        cls.versions.append(v.version())
        cls.after = cls.settings_now()
        case.timed(f'linux: {"reinstall" if same else "upgrade"} '
                   f'{" -> ".join(cls.versions)}', time.monotonic() - started)
        # From here on: sleep, not hibernation.
        v.set_service(service_dropin())
        m.run(['install', '-D', '/usr/bin/sleep', PLAYER])

    @classmethod
    def settings_now(cls):
        """Every setting the README documents, as systemd and Velmora see
        it (not as files: the files may move between versions)."""
        m, v = cls.machine, cls.velmora

        def show(unit, prop):
            return m.run(['systemctl', 'show', '-P', prop, unit]).out.strip()

        exec_start = re.search(r'argv\[\]=([^;]*);', show('velmora.service',
                                                          'ExecStart'))
        program, *arguments = exec_start.group(1).split()
        idle = re.findall(r'VELMORA_IDLE_TIME=(\S+)',
                          show('velmora.service', 'Environment'))
        report = v.check()
        return {
            'timer': [m.run(['systemctl', 'is-' + state, 'velmora.timer'],
                            check=False).out.strip()
                      for state in ('enabled', 'active')],
            'schedule': show('velmora.timer', 'TimersCalendar').split(
                ';')[0].strip('{ '),
            'idle time': idle[-1] if idle else None,
            'program': program.rsplit('/', 1)[-1],
            'program runs': m.run(['test', '-x', program], check=False).rc == 0,
            'arguments': arguments,
            'filters': [f['text'] for f in report['filters']],
        }

    # --- cases -------------------------------------------------------------

    def test_10_upgrade_keeps_every_setting(self):
        print(f'\n    {" -> ".join(self.versions)}', end=' ', flush=True)
        self.assertEqual(self.before['timer'], ['enabled', 'active'])
        self.assertEqual(self.before['schedule'], f'OnCalendar={NEVER}')
        self.assertEqual(self.before['idle time'], IDLE_TIME)
        self.assertEqual(self.before['arguments'], ['-h'])
        self.assertIn(PLAYER_FILTER, self.before['filters'])
        self.assertTrue(self.before['program runs'])
        self.assertEqual(self.after, self.before)

    def test_20_idle_machine_sleeps_through_the_timer(self):
        m, v = self.machine, self.velmora
        report = v.check()
        self.assertEqual(predicted(report), 'accepted', report['system'])
        cursor = self.cursor()
        triggered = m.run(['systemctl', 'show', '-P', 'LastTriggerUSec',
                           'velmora.timer']).out
        when = m.run(['date', '-d', '+20 seconds', '+%Y-%m-%d %H:%M:%S']).out
        since = time.monotonic()
        v.set_timer(timer_dropin(when.strip()))
        try:
            self.assertTrue(m.run(['systemctl', 'show', '-P',
                                   'NextElapseUSecRealtime',
                                   'velmora.timer']).out.strip(),
                            f'the timer is not set for {when}')
            self.wait_suspended(since)
        finally:
            v.set_timer(timer_dropin(NEVER))
        self.assertNotEqual(m.run(['systemctl', 'show', '-P', 'LastTriggerUSec',
                                   'velmora.timer']).out, triggered,
                            'the timer did not fire')
        gate = self.gate_lines(cursor)
        self.assertEqual(len(gate), 1, gate)
        self.assertTrue(gate[0].startswith('velmora-idle: idle for'), gate)
        line = self.velmora_line(cursor)
        self.assertTrue(line.startswith('asked for sleep: accepted'), line)
        self.assertTrue(self.kernel_said(cursor, 'PM: suspend entry (deep)'))

    def test_30_listed_program_keeps_it_awake(self):
        m, v = self.machine, self.velmora
        m.run(['systemd-run', '--unit=lab-player', '--collect', PLAYER, '600'])
        self.addCleanup(m.run, ['systemctl', 'stop', 'lab-player'],
                        check=False)
        report = v.check()
        self.assertEqual(report['decision']['veto']['path'], PLAYER)
        cursor = self.cursor()
        self.start_service()
        self.assert_no_suspend('a listed program runs')
        line = self.velmora_line(cursor)
        number = next(f['line'] for f in report['filters']
                      if f['text'] == PLAYER_FILTER)
        self.assertRegex(line, rf'^kept awake: {re.escape(PLAYER)} matches '
                               rf'line {number} of \S+Velmora\.ini: '
                               rf'{re.escape(PLAYER_FILTER)}$')

    def test_40_session_in_use_skips_the_run(self):
        m = self.machine
        getty = '/etc/systemd/system/getty@tty1.service.d/autologin.conf'
        m.run(['mkdir', '-p', getty.rsplit('/', 1)[0]])
        m.run(['tee', getty], input='[Service]\nExecStart=\nExecStart=-/sbin/'
              'agetty --autologin lab --noclear %I $TERM\n')
        m.run('systemctl daemon-reload && systemctl restart getty@tty1')
        self.addCleanup(self.end_sessions, getty)
        deadline = time.monotonic() + 60
        while m.run(['pgrep', '-u', 'lab', '-t', 'tty1', 'bash'],
                    check=False).rc:
            self.assertLess(time.monotonic(), deadline,
                            'no login shell on tty1\n'
                            + m.run('loginctl list-sessions').out)
            time.sleep(1)
        sessions = m.run(['loginctl', 'list-sessions', '--no-legend']).out
        self.assertRegex(sessions, r'\blab\b.*\btty1\b')
        # Someone types at the console: the session is in use.
        for key in 'touch typed':
            m.qmp.command('send-key', keys=[{'type': 'qcode', 'data':
                                             'spc' if key == ' ' else key}])
        m.qmp.command('send-key', keys=[{'type': 'qcode', 'data': 'ret'}])
        deadline = time.monotonic() + 30
        while m.run(['test', '-e', '/home/lab/typed'], check=False).rc:
            self.assertLess(time.monotonic(), deadline,
                            'the keys never reached the shell on tty1')
            time.sleep(1)
        cursor = self.cursor()
        self.start_service()
        self.assert_no_suspend('a session is in use')
        reasons = self.gate_lines(cursor)
        print(f'\n    journal: {reasons}', end=' ', flush=True)
        self.assertEqual(self.journal(cursor, SYSLOG_IDENTIFIER='velmora'), [])
        self.assertEqual(len(reasons), 1)
        self.assertIn('in use', reasons[0])

    def end_sessions(self, getty):
        m = self.machine
        m.run(['rm', '-f', getty, '/home/lab/typed'])
        m.run('systemctl daemon-reload && loginctl terminate-user lab; '
              'systemctl restart getty@tty1')
        deadline = time.monotonic() + 60
        while m.run(['loginctl', 'list-sessions', '--no-legend']).out.strip():
            if time.monotonic() > deadline:
                raise AssertionError('the session did not end')
            time.sleep(1)

    def assert_lock_keeps_it_awake(self, uid):
        """The lock is in velmora-check's account, as root and as an
        ordinary user; Velmora's request is refused and the guest stays
        up."""
        m, v = self.machine, self.velmora
        for user in (None, 'lab'):
            report = v.check(user=user)
            locks = block_sleep_locks(report)
            self.assertEqual([l['uid'] for l in locks], [uid], (user, locks))
        self.assertEqual(predicted(v.check()), 'refused')
        cursor = self.cursor()
        since = time.monotonic()
        self.start_service()
        if m.qmp.wait_event({'SUSPEND'}, since, QUIET_SECONDS):
            self.wake()
            self.fail('the guest suspended: logind let the request through '
                      'the lock')
        self.assert_no_suspend('a block lock is held')
        line = self.velmora_line(cursor)
        self.assertEqual(outcome(line), 'refused', line)
        self.assertIn('block inhibitor', line)

    def test_50_another_users_lock_keeps_it_awake(self):
        self.hold_lock('lab-user-lock', 'a user\'s program', user='lab')
        self.assert_lock_keeps_it_awake(1000)

    # Today's service runs as root, and logind lets a request through
    # whatever locks the requester's own user holds: a root daemon's lock
    # does not stop it. Expected to fail until the service runs as a user
    # of its own; drop the marker then.
    @unittest.expectedFailure
    def test_60_root_daemons_lock_keeps_it_awake(self):
        self.hold_lock('lab-root-lock', 'a root daemon')
        self.assert_lock_keeps_it_awake(0)

    def test_70_ordinary_users_check_agrees_with_logind(self):
        # As an ordinary user without a session, velmora-check sees fewer
        # processes and logind's answer for that user; Velmora run by that
        # user gets exactly that answer.
        m, v = self.machine, self.velmora
        report = v.check(user='lab')
        self.assertNotEqual(report['processes']['privilege'], 'full')
        expected = predicted(report)
        cursor = self.cursor()
        since = time.monotonic()
        m.run(as_user([v.program()]))
        line = self.velmora_line(cursor)
        self.assertEqual(outcome(line), expected,
                         f'velmora-check said {report["system"]}')
        if expected == 'accepted':
            self.wait_suspended(since)
        else:
            self.assert_no_suspend('logind refused the request')

    def test_80_hibernates_and_resumes(self):
        m, v = self.machine, self.velmora
        v.set_service(service_dropin(v.program()))
        report = v.check('-h')
        self.assertEqual(report['decision']['request'], 'hibernate')
        self.assertEqual(predicted(report), 'accepted', report['system'])
        m.run('cat /proc/sys/kernel/random/boot_id >/run/velmora-lab-marker')
        boot_id, cursor = m.boot_id, self.cursor()
        since = time.monotonic()
        m.start_command(['systemctl', 'start', 'velmora.service'])
        self.assertTrue(m.wait_exit(300), 'the guest did not power off')
        events = [e for e in m.last_events if e['at'] >= since]
        shutdowns = [e for e in events if e['event'] == 'SHUTDOWN']
        self.assertEqual(len(shutdowns), 1, events)
        self.assertEqual(shutdowns[0]['data']['reason'], 'guest-shutdown')
        self.assertNotIn('SUSPEND', [e['event'] for e in events])
        print('\n    QMP: SHUTDOWN (guest-shutdown) after the image was '
              'written', end=' ', flush=True)
        case.timed('  request to power-off', time.monotonic() - since)
        seconds = m.start()
        case.timed('linux: boot 2, resumed, to the agent', seconds)
        self.assertEqual(m.boot_id, boot_id, 'a fresh boot, not a resume')
        # On the console too: the first boot started systemd, the second
        # went from the initrd straight back into the running system.
        with open(m.console_path(1), errors='replace') as f:
            self.assertIn('Welcome to', f.read())
        with open(m.console_path(2), errors='replace') as f:
            self.assertNotIn('Welcome to', f.read())
        print(f'\n    boot 2 resumed boot {boot_id}', end=' ', flush=True)
        self.assertEqual(m.run(['cat', '/run/velmora-lab-marker']).out.strip(),
                         boot_id)
        line = self.velmora_line(cursor)
        self.assertTrue(line.startswith('asked for hibernation: accepted'),
                        line)
        self.assertTrue(self.kernel_said(cursor,
                                         'PM: hibernation: hibernation entry'))


if __name__ == '__main__':
    unittest.main()
