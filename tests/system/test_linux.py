"""Velmora's Debian package on a real systemd and logind, in one guest.

The set-up takes the package through what an administrator does with it: a
first installation and the timer enabled, removal and purge, then the /opt
package (1.0.0) set up as its README said and the upgrade from it, whose
settings the later cases run with. The cases go through the real timer or
`systemctl start velmora.service`, and what counts is what the host sees:
QEMU's run state and events through QMP, and the guest's journal. The
hibernation ends the boot and the next resumes it: it comes last.
"""

import contextlib
import re
import time
import unittest

from lab import case, install_steps
from lab.linux_steps import LinuxSteps, outcome, predicted, say, show
from lab.velmora import (CONFIG, IDLE_TIME, NEVER, PROGRAMS, SERVICE_USER,
                         UNITS, Velmora, as_user, service_dropin,
                         timer_dropin)

# Copies of ordinary programs, each run one way, each with a filter of its
# own: (what, the copy, who runs it, its arguments, hidden from an ordinary
# user because only CAP_SYS_PTRACE reads its program).
LAB = '/usr/local/lib/velmora-lab'
NOT_DUMPABLE = ('import ctypes, time; ctypes.CDLL(None).prctl(4, 0, 0, 0, 0);'
                ' time.sleep(600)')  # 4: PR_SET_DUMPABLE
LISTED = (
    ('run by root', f'{LAB}/root/sleep', None, ['600'], True),
    ('run by another user', f'{LAB}/user/sleep', 'lab', ['600'], False),
    ('not dumpable', f'{LAB}/nodump/python3', 'lab', ['-c', NOT_DUMPABLE],
     True),
    ('set-user-ID root', f'{LAB}/setuid/sleep', 'lab', ['600'], True),
)
FILTERS = [path.rsplit('/', 1)[0] + '/*' for _, path, *_ in LISTED]
PROBE = f'{LAB}/capability-probe'
# velmora.service, less its idle gate, running the probe instead: the same
# user, capability, sandbox and system-call filter.
PROBE_UNIT = 'velmora-probe.service'


def probe_results(out):
    """The probe's output: its own sets ({'CapEff': hex, ..., 'NoNewPrivs':
    '1'}), and per process id what it could do ({'exe': 'ok' or the
    error, 'mem-write': ..., 'attach': ...})."""
    first, *rest = out.strip().splitlines()
    sets = dict(item.split(': ', 1)
                for item in first.split(': ', 1)[1].split(','))
    results = {}
    for line in rest:
        pid, exe, mem, vm, attach = re.fullmatch(
            r'(\d+) exe=(.*) mem-write=(.*) vm-write=(.*) attach=(.*)',
            line).groups()
        results[pid] = {'exe': exe, 'mem-write': mem, 'vm-write': vm,
                        'attach': attach}
    return sets, results


class LinuxGuest(LinuxSteps, case.GuestCase):
    name = 'linux'

    @classmethod
    def prepare(cls):
        m = cls.machine
        cls.velmora = v = Velmora(m)
        current = case.settings['deb']
        started = time.monotonic()
        cls.installed = install_steps.first_install(m, v, current)
        cls.removed = install_steps.remove_and_purge(m, v)
        case.timed('linux: install, enable, remove, purge',
                   time.monotonic() - started)

        def set_up():
            v.edit('velmora.timer', timer_dropin(NEVER))
            v.add_filters(*FILTERS)
            v.edit('velmora.service', service_dropin(v.program()))
        cls.upgrade = install_steps.upgrade_from_opt(
            m, v, case.settings['previous_deb'], current, set_up)
        # From here on: sleep, not hibernation.
        v.edit('velmora.service', service_dropin())
        for _, path, _, _, _ in LISTED:
            source = '/usr/bin/' + path.rsplit('/', 1)[1]
            mode = '4755' if '/setuid/' in path else '755'
            m.run(['install', '-D', '-m', mode, source, path])
        m.run(['install', '-D', '-m', '755', case.settings['probe'], PROBE])

    # --- The package's life -----------------------------------------------

    def test_10_install_creates_its_user_and_starts_nothing(self):
        facts = self.installed
        say(f'velmora {facts["version"]}; {facts["user"]}')
        self.assertEqual(facts['user before'], '')
        self.assertRegex(facts['user'], rf'^{SERVICE_USER}:x:\d+:\d+:')
        self.assertEqual(facts['timer'], ['disabled', 'inactive'])
        self.assertEqual(facts['service'][1], 'inactive')
        self.assertEqual(facts['service started at'], '0')
        self.assertFalse(facts['timer link'])
        self.assertEqual(facts['lines'], [])
        # velmora-check says so before the decision.
        verdict = facts['check']['verdict']
        say(f'velmora-check: {verdict["message"]}')
        self.assertEqual(verdict['forecast'], 'timer_not_enabled')
        self.assertTrue(verdict['message'].startswith(
            'nothing will happen: the timer is not enabled'), verdict)
        # The README's one command schedules it, and velmora-check tells
        # when the timer runs next, as systemd does.
        self.assertEqual(facts['timer after enable'], ['enabled', 'active'])
        self.assertNotEqual(int(facts['next run']), 0)
        after = facts['check after enable']
        timer = after['schedule']['timer']
        say(f'velmora-check: {after["verdict"]["message"]}')
        self.assertEqual([timer['file_state'], timer['active_state']],
                         ['enabled', 'active'])
        self.assertEqual(timer['next_elapse_usec'], int(facts['next run']))
        self.assertIn(after['verdict']['forecast'], ('next_run', 'when_idle'))
        self.assertRegex(after['verdict']['message'], r'^SLEEP ')

    def test_15_remove_stops_the_timer_and_purge_forgets_it(self):
        facts = self.removed
        say(f'removed: {facts["removed"]}')
        say(f'purged: {facts["purged"]}')
        self.assertEqual(facts['timer before'], ['enabled', 'active'])
        # The timer stopped, and it cannot start again: its unit is gone
        # (the link that enabled it stays until purge, as for any package).
        removed = facts['removed']
        self.assertEqual(removed['timer'], ['not-found', 'inactive'])
        self.assertTrue(removed['configuration'])
        self.assertFalse(removed['program'])
        purged = facts['purged']
        self.assertFalse(purged['/etc/velmora'])
        self.assertFalse(purged['timer link'])
        self.assertEqual(purged['links left'], [])

    def test_20_upgrade_from_the_opt_package_keeps_every_setting(self):
        up = self.upgrade
        before, after, units = up['before'], up['after'], up['units']
        say(' -> '.join(up['versions']))
        # The settings took effect on the /opt package.
        self.assertEqual(before['timer'], ['enabled', 'active'])
        self.assertEqual(before['schedule'], f'OnCalendar={NEVER}')
        self.assertEqual(before['idle time'], IDLE_TIME)
        self.assertEqual(before['arguments'], ['-h'])
        self.assertEqual(before['filters'][-len(FILTERS):], FILTERS)
        self.assertTrue(before['program runs'])
        # ... and are the same on the new one, which runs from its units.
        self.assertEqual(after, before)
        say('systemctl cat: ' + ', '.join(
            re.findall(r'^# (/\S+)', units['cat'], re.M)))
        self.assertEqual(units['fragments'], [f'{UNITS}/velmora.service',
                                              f'{UNITS}/velmora.timer'])
        self.assertEqual(units['load states'], ['loaded', 'loaded'])
        self.assertIn('# /etc/systemd/system/velmora.service.d/override.conf',
                      units['cat'])
        self.assertIn('# /etc/systemd/system/velmora.timer.d/override.conf',
                      units['cat'])
        self.assertIn(f'ExecStart={PROGRAMS}/velmora -h', units['drop-in'])
        self.assertNotIn('/opt/', units['cat'])
        # Nothing that names a unit which is gone.
        self.assertEqual([u.split()[:2] for u in units['units']],
                         [['velmora.service', 'loaded'],
                          ['velmora.timer', 'loaded']])
        self.assertEqual(units['dangling links'], [])

    def test_25_exposure_is_at_most_2(self):
        out = self.machine.run(['systemd-analyze', 'security', '--no-pager',
                                'velmora.service']).out
        figure = re.search(r'Overall exposure level for velmora\.service: '
                           r'(\d+\.\d+)', out)
        self.assertIsNotNone(figure, out[-500:])
        say(f'systemd-analyze security velmora.service: {figure.group(1)}')
        self.assertLessEqual(float(figure.group(1)), 2.0)

    # --- Runs -------------------------------------------------------------

    def test_30_service_runs_sandboxed_as_its_own_user(self):
        m = self.machine
        # A listed program keeps the guest up: this is about the service.
        _, path, _, arguments, _ = LISTED[0]
        self.enterContext(self.running('lab-listed', [path] + arguments))
        cursor = self.cursor()
        self.start_service()
        self.assertEqual(show(m, 'velmora.service', 'Result'), 'success')
        gate = self.gate_lines(cursor)
        self.assertEqual(len(gate), 1, gate)
        # It asked logind; without an answer it says "cannot tell".
        self.assertRegex(gate[0], r'^velmora-idle: idle\b')
        entry = self.velmora_entry(cursor)
        uid = m.run(['id', '-u', SERVICE_USER]).out.strip()
        say(f'_UID={entry["_UID"]} _CAP_EFFECTIVE={entry["_CAP_EFFECTIVE"]}')
        self.assertEqual(entry['_UID'], uid)
        self.assertEqual(entry['_SYSTEMD_UNIT'], 'velmora.service')
        # It held CAP_SYS_PTRACE (19) alone, and had dropped it before it
        # wrote this line (test_35).
        self.assertEqual(int(entry['_CAP_EFFECTIVE'], 16), 0)
        self.assertEqual(outcome(entry['MESSAGE']), 'no request')
        # No part of the sandbox failed to set up.
        unit = [e for e in self.entries(cursor)
                if 'velmora.service' in (e.get('UNIT'),
                                         e.get('_SYSTEMD_UNIT'))]
        trouble = [e['MESSAGE'] for e in unit if int(e['PRIORITY']) <= 4 or
                   re.search(r'namespace|seccomp|status=2\d\d/', e['MESSAGE'],
                             re.I)]
        self.assertEqual(trouble, [])
        # The documented way to read it shows the same line.
        last = m.run(['journalctl', '-t', 'velmora', '-n', '1', '-o', 'cat',
                      '--no-pager']).out.strip()
        self.assertEqual(last, entry['MESSAGE'])

    def probe(self, mode, pids, properties=None):
        """The probe as the service would run it (`properties` None: a copy
        of velmora.service itself) or in a transient service with just
        `properties`. Returns probe_results."""
        m = self.machine
        argv = [PROBE, mode, *pids]
        if properties is not None:
            command = ['systemd-run', '--wait', '--pipe', '--quiet',
                       '--collect']
            for p in properties:
                command += ['-p', p]
            return probe_results(m.run(command + argv).out)
        unit = m.run(['cat', f'{UNITS}/velmora.service']).out
        unit = re.sub(r'(?m)^ExecCondition=.*\n', '', unit)
        unit = re.sub(r'(?m)^ExecStart=.*$', 'ExecStart=' + ' '.join(argv),
                      unit)
        m.run(['tee', f'/run/systemd/system/{PROBE_UNIT}'], input=unit)
        m.run(['systemctl', 'daemon-reload'])
        cursor = self.cursor()
        m.run(['systemctl', 'start', PROBE_UNIT], timeout=60)
        m.run(['journalctl', '--sync'])
        out = '\n'.join(e['MESSAGE'] for e in self.entries(cursor)
                        if e.get('_SYSTEMD_UNIT') == PROBE_UNIT and
                        e.get('SYSLOG_IDENTIFIER') != 'systemd')
        say(f'{PROBE_UNIT} {mode}:\n{out}')
        return probe_results(out)

    def test_35_the_capability_ends_with_the_snapshot(self):
        m = self.machine
        # Root's program, another user's, and one that is not dumpable.
        targets = [t for t in LISTED if t[0] != 'set-user-ID root']
        with contextlib.ExitStack() as stack:
            pids = [stack.enter_context(self.running(
                f'lab-target-{i}', [path] + arguments, user))
                for i, (_, path, user, arguments, _) in enumerate(targets)]
            for pid, (*_, hidden) in zip(pids, targets):
                self.wait_readable(pid, not hidden)

            # The service itself: its journal line, sent after the request,
            # comes from a process that holds no capability any more.
            cursor = self.cursor()
            self.start_service()
            entry = self.velmora_entry(cursor)
            self.assertEqual(entry['_UID'],
                             m.run(['id', '-u', SERVICE_USER]).out.strip())
            self.assertEqual(int(entry['_CAP_EFFECTIVE'], 16), 0)

            # A copy of the service: with the capability it still reads
            # every program; /proc is read-only, and ptrace and
            # process_vm_writev are filtered, so it can neither write memory
            # nor attach even then. (Opening another user's /proc/PID/mem for
            # writing is refused by its mode before the read-only mount is
            # consulted, so the error may be either.) After velmora's drop
            # it cannot even see the others.
            sets, before = self.probe('before', pids)
            say(f'service before: {before}')
            self.assertEqual(int(sets['CapEff'], 16), 1 << 19)
            for pid in pids:
                self.assertEqual(before[pid]['exe'], 'ok', pid)
                self.assertIn(before[pid]['mem-write'],
                              ('Read-only file system', 'Permission denied'),
                              pid)
                self.assertEqual(
                    (before[pid]['vm-write'], before[pid]['attach']),
                    ('Operation not permitted', 'Operation not permitted'),
                    pid)
            sets, after = self.probe('after', pids)
            self.assertEqual(
                [int(sets[k], 16) for k in ('CapInh', 'CapPrm', 'CapEff',
                                            'CapAmb')], [0, 0, 0, 0])
            self.assertEqual(sets['NoNewPrivs'], '1')
            for pid in pids:
                self.assertNotEqual(after[pid]['exe'], 'ok', pid)
                self.assertNotEqual(after[pid]['mem-write'], 'ok', pid)
                self.assertNotEqual(after[pid]['vm-write'], 'ok', pid)
                self.assertNotEqual(after[pid]['attach'], 'ok', pid)

            # The drop alone, without the sandbox's other walls: before it
            # the capability writes other users' memory (process_vm_writev)
            # and attaches to root's processes (ptrace, whose writes follow);
            # after it, neither. /proc/PID/mem of another user is refused by
            # its mode either way, so it is only required to fail after.
            bare = [f'User={SERVICE_USER}', 'AmbientCapabilities=CAP_SYS_PTRACE',
                    'CapabilityBoundingSet=CAP_SYS_PTRACE',
                    'NoNewPrivileges=yes']
            _, before = self.probe('before', pids, bare)
            say(f'bare before: {before}')
            for pid in pids:
                self.assertEqual(
                    (before[pid]['exe'], before[pid]['vm-write'],
                     before[pid]['attach']), ('ok', 'ok', 'ok'), pid)
            sets, after = self.probe('after', pids, bare)
            say(f'bare after: {sets} {after}')
            self.assertEqual(int(sets['CapEff'], 16), 0)
            for pid in pids:
                for what in ('exe', 'mem-write', 'vm-write', 'attach'):
                    self.assertNotEqual(after[pid][what], 'ok', (pid, what))

    def test_40_idle_machine_sleeps_through_the_timer(self):
        m, v = self.machine, self.velmora
        report = v.check()
        self.assertEqual(predicted(report), 'accepted', report['system'])
        cursor = self.cursor()
        triggered = show(m, 'velmora.timer', 'LastTriggerUSec')
        when = m.run(['date', '-d', '+30 seconds', '+%Y-%m-%d %H:%M:%S']).out
        since = time.monotonic()
        v.edit('velmora.timer', timer_dropin(when.strip()))
        try:
            self.assertTrue(show(m, 'velmora.timer', 'NextElapseUSecRealtime'),
                            f'the timer is not set for {when}')
            self.wait_suspended(since)
        finally:
            v.edit('velmora.timer', timer_dropin(NEVER))
        self.assertNotEqual(show(m, 'velmora.timer', 'LastTriggerUSec'),
                            triggered, 'the timer did not fire')
        gate = self.gate_lines(cursor)
        self.assertEqual(len(gate), 1, gate)
        self.assertTrue(gate[0].startswith('velmora-idle: idle'), gate)
        line = self.velmora_line(cursor)
        self.assertTrue(line.startswith('asked for sleep: accepted'), line)
        self.assertTrue(self.kernel_said(cursor, 'PM: suspend entry (deep)'))

    def test_45_idle_machine_sleeps_with_another_user_logged_in(self):
        # Another user's session: logind asks polkit for the
        # -multiple-sessions action, which the package's rule grants.
        m, v = self.machine, self.velmora
        self.log_in_on_tty1()
        # Nobody has typed since the login: logind counts a console
        # session idle once its terminal has not been read for
        # IdleActionSec= (30 minutes), and idle since the login at most.
        m.run(['touch', '-a', '-d', '-1 hour', '/dev/tty1'])
        self.assertEqual(self.logind_idle_hint(), 'true')
        say(m.run(['loginctl', 'list-sessions', '--no-legend']).out.strip())
        self.assertEqual(predicted(v.check()), 'accepted')
        cursor, since = self.cursor(), time.monotonic()
        ident = self.start_service_command()
        self.wait_suspended(since)
        m.finish_command(ident, ['systemctl', 'start'], 60)
        gate = self.gate_lines(cursor)
        self.assertEqual(len(gate), 1, gate)
        self.assertTrue(gate[0].startswith('velmora-idle: idle for'), gate)
        line = self.velmora_line(cursor)
        self.assertTrue(line.startswith('asked for sleep: accepted'), line)

    def test_50_listed_program_keeps_it_awake(self):
        v = self.velmora
        numbers = {f['text']: f['line'] for f in v.check()['filters']}
        for what, path, user, arguments, hidden in LISTED:
            with self.subTest(what), \
                    self.running('lab-listed', [path] + arguments,
                                 user) as pid:
                self.wait_readable(pid, not hidden)
                self.assertEqual(v.check()['decision']['veto']['path'], path)
                veto = v.check(user='lab')['decision']['veto']
                self.assertEqual(veto and veto['path'],
                                 None if hidden else path)
                cursor = self.cursor()
                self.start_service()
                filter_ = path.rsplit('/', 1)[0] + '/*'
                self.assertRegex(
                    self.velmora_line(cursor),
                    rf'^no request: {re.escape(path)} matches line '
                    rf'{numbers[filter_]} of \S+Velmora\.ini: '
                    rf'{re.escape(filter_)}$')
                self.assert_no_suspend(what, 2)

    def test_55_unreadable_configuration_makes_no_request(self):
        m = self.machine
        path = f'{PROGRAMS}/Velmora.ini'
        aside = CONFIG + '.lab'
        # Nothing listed runs: only the file could keep the guest up.
        cases = (
            ('readable by root alone', ['chmod', '600', CONFIG],
             ['chmod', '644', CONFIG], 'access denied'),
            ('a folder', ['sh', '-c', f'mv {CONFIG} {aside} && mkdir {CONFIG}'],
             ['sh', '-c', f'rmdir {CONFIG} && mv {aside} {CONFIG}'],
             'it is a folder'),
        )
        for what, make, undo, why in cases:
            with self.subTest(what):
                m.run(make)
                try:
                    cursor = self.cursor()
                    self.start_service()
                    self.assertEqual(
                        self.velmora_line(cursor),
                        f'no request: unreadable configuration: {path} '
                        f'cannot be read: {why}')
                    self.assert_no_suspend(what, 2)
                finally:
                    m.run(undo)
        # No file at all still means no filters: the guest sleeps.
        m.run(['mv', CONFIG, aside])
        try:
            cursor, since = self.cursor(), time.monotonic()
            ident = self.start_service_command()
            self.wait_suspended(since)
            m.finish_command(ident, ['systemctl', 'start'], 60)
            self.assertEqual(self.velmora_line(cursor),
                             f'asked for sleep: accepted; no filters in {path}')
        finally:
            m.run(['mv', aside, CONFIG])

    def test_60_session_in_use_skips_the_run(self):
        m = self.machine
        self.log_in_on_tty1()
        # Someone types at the console: the session is in use.
        self.type_on_console('touch typed')
        deadline = time.monotonic() + 30
        while m.run(['test', '-e', '/home/lab/typed'], check=False).rc:
            self.assertLess(time.monotonic(), deadline,
                            'the keys never reached the shell on tty1')
            time.sleep(1)
        m.run(['rm', '/home/lab/typed'])
        # velmora-check's account of the gate names the session too.
        gate = self.velmora.check()['schedule']['gate']
        self.assertEqual(gate['verdict'], 'busy')
        self.assertEqual([(s['user'], s['seat'], s['tty'], s['idle_hint'])
                          for s in gate['sessions']],
                         [('lab', 'seat0', 'tty1', False)])
        cursor = self.cursor()
        self.start_service()
        self.assert_no_suspend('a session is in use', 2)
        reasons = self.gate_lines(cursor)
        say(f'journal: {reasons}')
        self.assertEqual(self.journal(cursor, SYSLOG_IDENTIFIER='velmora'), [])
        # It names the session: its user and seat (the console's).
        self.assertEqual(len(reasons), 1)
        self.assertRegex(reasons[0], r'^velmora-idle: in use: session \S+ of '
                         r'lab on seat0 \(tty\) is in use; skipping this run$')

    def test_80_ordinary_users_check_agrees_with_logind(self):
        # As an ordinary user without a session, velmora-check sees fewer
        # processes and logind's answer for that user; Velmora run by that
        # user gets exactly that answer.
        m, v = self.machine, self.velmora
        report = v.check(user='lab')
        self.assertNotEqual(report['processes']['privilege'], 'full')
        expected = predicted(report)
        cursor, since = self.cursor(), time.monotonic()
        ident = m.start_command(as_user([v.program()]))
        if expected == 'accepted':
            self.wait_suspended(since)
        line = self.velmora_line(cursor)
        m.finish_command(ident, ['velmora'], 60)
        self.assertEqual(outcome(line), expected,
                         f'velmora-check said {report["system"]}')
        if expected != 'accepted':
            self.assert_stays_up(since, 'logind refused the request')

    def test_90_hibernates_and_resumes(self):
        m, v = self.machine, self.velmora
        v.edit('velmora.service', service_dropin(v.program()))
        report = v.check('-h')
        self.assertEqual(report['decision']['request'], 'hibernate')
        self.assertEqual(predicted(report), 'accepted', report['system'])
        m.run('cat /proc/sys/kernel/random/boot_id >/run/velmora-lab-marker')
        boot_id, cursor = m.boot_id, self.cursor()
        since = time.monotonic()
        self.start_service_command()
        self.assertTrue(m.wait_exit(300), 'the guest did not power off')
        events = [e for e in m.last_events if e['at'] >= since]
        shutdowns = [e for e in events if e['event'] == 'SHUTDOWN']
        self.assertEqual(len(shutdowns), 1, events)
        self.assertEqual(shutdowns[0]['data']['reason'], 'guest-shutdown')
        self.assertNotIn('SUSPEND', [e['event'] for e in events])
        say('QMP: SHUTDOWN (guest-shutdown) after the image was written')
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
        say(f'boot 2 resumed boot {boot_id}')
        self.assertEqual(m.run(['cat', '/run/velmora-lab-marker']).out.strip(),
                         boot_id)
        line = self.velmora_line(cursor)
        self.assertTrue(line.startswith('asked for hibernation: accepted'),
                        line)
        self.assertTrue(self.kernel_said(cursor,
                                         'PM: hibernation: hibernation entry'))


if __name__ == '__main__':
    unittest.main()
