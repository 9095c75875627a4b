#!/usr/bin/python3
"""End-to-end tests of the Linux velmora-check.

Reuses the harness of the Linux suites (harness.py: a private bus, a mock
logind, sleeper programs started at chosen paths): in each agreement case
velmora and velmora-check are installed side by side, the same programs are
running, velmora runs once and velmora-check must predict exactly what it
asked logind for. The other cases check the report's facts for a table of
configurations and --path inputs, reading --json back with the json module.

Run with Debian's python3, with VELMORA_BIN, VELMORA_CHECK_BIN and
VELMORA_SLEEPER naming the built programs; CTest does this.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import uuid

import dbus

import harness
from harness import HIBERNATE, NOTHING, SLEEP

CHECK = os.environ.get('VELMORA_CHECK_BIN', '')
RUN_SECONDS = 60

# What velmora-check's --json says for each thing logind can receive.
REQUEST = {'sleep': SLEEP, 'hibernate': HIBERNATE, None: NOTHING}
EXIT = {'sleep': 0, 'hibernate': 0, None: 1}
# The read-only methods velmora-check may call on logind.
QUESTIONS = ('CanSuspend', 'CanHibernate', 'ListInhibitors', 'ListSessions')


class CheckTestCase(harness.VelmoraTestCase):

    @classmethod
    def setUpClass(cls):
        if not os.access(CHECK, os.X_OK):
            raise RuntimeError('VELMORA_CHECK_BIN must name the built '
                               'velmora-check')
        super().setUpClass()

    def install(self, folder, config=None, encoding='utf-8'):
        """velmora and velmora-check side by side, as installed."""
        binary = super().install(folder, config, encoding)
        shutil.copy2(CHECK, os.path.join(folder, 'velmora-check'))
        return binary

    def run_check(self, folder, *args, cwd=None, expect_code=None):
        """Runs velmora-check; returns (exit code, stdout text)."""
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
        result = subprocess.run([os.path.join(folder, 'velmora-check'), *args],
                                stdin=subprocess.DEVNULL, capture_output=True,
                                env=env, cwd=cwd, timeout=RUN_SECONDS)
        self.assertEqual(result.stderr, b'')
        if expect_code is not None:
            self.assertEqual(result.returncode, expect_code)
        return result.returncode, result.stdout.decode('utf-8')

    def requests(self):
        """The calls logind received other than the companion's questions."""
        return [call for call in self.logind.calls()
                if call[0] not in QUESTIONS]

    def report(self, folder, *args, **kwargs):
        code, out = self.run_check(folder, '--json', *args, **kwargs)
        report = json.loads(out)
        unreadable = report['config']['state'] == 'unreadable'
        self.assertEqual(code, 4 if unreadable
                         else EXIT[report['decision']['request']])
        return report


class AgreementTest(CheckTestCase):
    """velmora-check's decision is what velmora then does."""

    def test_decision_agrees_with_velmora(self):
        player = 'apps/Player/player'
        player_filters = '[filters]\n{dir}/apps/player/*\n'
        cases = [
            # name, config, programs, velmora's arguments, folder
            ('no configuration', None, [], [], 'bin'),
            ('-h', None, [], ['-h'], 'bin'),
            ('-HIBERNATE after another argument', None, [], ['x', '-HIBERNATE'],
             'bin'),
            ('-h in quotes', None, [], ['"-h"'], 'bin'),
            ('-h and a tab', None, [], ['-h\tx'], 'bin'),
            ('listed program runs', player_filters, [player], ['-h'], 'bin'),
            ('listed program does not run', player_filters,
             ['apps/Other/player'], [], 'bin'),
            ('listed program at a path of over 300 characters',
             '[filters]\n{dir}/apps/*/player\n',
             [f'apps/{"d" * 150}/{"e" * 150}/player'], [], 'bin'),
            ('regular expression',
             '[filters]\nregexp:^{dir}/apps/[a-z]+/player$\n', [player], [],
             'bin'),
            ('filter matches velmora', '[filters]\n{dir}/bin/velmora\n', [], [],
             'bin'),
            # Anchored in this case's folder: another velmora-check may be
            # running on the machine.
            ('filter matches only velmora-check',
             '[filters]\nregexp:^{dir}/bin/velmora-check$\n', [], ['-h'],
             'bin'),
            ('star', '[filters]\n*\n', [], [], 'bin'),
            ('malformed expression', '[filters]\nregexp:(\n', [player], [],
             'bin'),
            ('outside the section', '[ filters ]\n{dir}/apps/*\n', [player], [],
             'bin'),
            ('second filters header',
             '[filters]\nnone\n[filters]\n{dir}/apps/*\n', [player], [], 'bin'),
            ('folder with blanks and -h', None, [], [], 'My -h Apps'),
            ('folder with blanks and -h, with -h', player_filters,
             ['apps/Other/player'], ['-h'], 'My -h Apps'),
        ]
        for name, config, programs, args, where in cases:
            with self.subTest(name), self.case_folder() as folder:
                self.logind.clear()
                if config is not None:
                    config = config.format(dir=folder)
                binary = self.install(os.path.join(folder, where), config)
                for program in programs:
                    self.start(os.path.join(folder, program))
                report = self.report(os.path.dirname(binary), '--', *args)
                self.logind.clear()
                done = self.run_velmora(binary, args)
                self.assertEqual(REQUEST[report['decision']['request']], done)
                # The companion itself makes no request: it only asks.
                self.logind.clear()
                self.run_check(os.path.dirname(binary), '--', *args)
                self.assertEqual(self.requests(), NOTHING)
                self.assertTrue(self.logind.calls())

    def test_veto_names_the_program_and_the_filter(self):
        with self.case_folder() as folder:
            binary = self.install(os.path.join(folder, 'bin'),
                                  f'[filters]\n# mine\n{folder}/apps/*\n')
            self.start(os.path.join(folder, 'apps', 'b'))
            self.start(os.path.join(folder, 'apps', 'a'))
            bin_folder = os.path.dirname(binary)
            report = self.report(bin_folder, '--all')
            self.assertEqual(report['decision']['veto'], {
                'path': f'{folder}/apps/a',
                'filter': f'{folder}/apps/.*',
                'line': 3})
            self.assertEqual([m['path'] for m in report['decision']['matches']],
                             [f'{folder}/apps/a', f'{folder}/apps/b'])
            processes = report['processes']
            self.assertEqual(processes['left_out'], f'{bin_folder}/velmora-check')
            self.assertTrue(processes['velmora_added'])
            self.assertIn(f'{bin_folder}/velmora', processes['paths'])
            self.assertNotIn(f'{bin_folder}/velmora-check', processes['paths'])
            self.assertGreater(processes['listed'], 2)
            self.logind.clear()
            self.assertEqual(self.run_velmora(binary), NOTHING)

            code, text = self.run_check(bin_folder, '--verbose')
            self.assertEqual(code, 1)
            self.assertIn('Decision: STAY AWAKE.', text)
            self.assertIn(f'\n    {folder}/apps/a\n      matches line 3: '
                          f'{folder}/apps/* (stored as "{folder}/apps/.*")',
                          text)
            self.assertIn(f'\n    {folder}/apps/b\n', text)


    def test_the_package_layout_of_links(self):
        # As the Debian package installs them: the configuration under etc/,
        # an absolute link to it beside velmora in usr/libexec/velmora/, and
        # velmora-check reached through a relative link from usr/bin/.
        with self.case_folder() as folder:
            libexec = os.path.join(folder, 'usr', 'libexec', 'velmora')
            binary = self.install(libexec)
            etc_ini = os.path.join(folder, 'etc', 'velmora', 'Velmora.ini')
            os.makedirs(os.path.dirname(etc_ini))
            os.symlink(etc_ini, os.path.join(libexec, 'Velmora.ini'))
            usr_bin = os.path.join(folder, 'usr', 'bin')
            os.makedirs(usr_bin)
            os.symlink('../libexec/velmora/velmora-check',
                       os.path.join(usr_bin, 'velmora-check'))
            self.start(os.path.join(folder, 'apps', 'player'))
            for filters, request in ((f'{folder}/apps/*', None),
                                     ('; nothing', 'sleep')):
                with self.subTest(filters):
                    with open(etc_ini, 'w') as f:
                        f.write(f'[filters]\n{filters}\n')
                    self.logind.clear()
                    report = self.report(usr_bin)
                    self.assertEqual(report['config']['path'],
                                     os.path.join(libexec, 'Velmora.ini'))
                    self.assertTrue(report['config']['read'])
                    self.assertEqual(report['decision']['request'], request)
                    # Only Velmora's own request counts below, not the
                    # companion's questions.
                    self.logind.clear()
                    self.assertEqual(self.run_velmora(binary),
                                     REQUEST[request])


class ReportTest(CheckTestCase):
    """The report's facts, checked through --json."""

    WITH_BUS = False

    def test_why_the_configuration_was_not_read(self):
        def directory(path):
            os.mkdir(path)

        def sized(size, head=b''):
            def make(path):
                with open(path, 'wb') as f:
                    f.write(head)
                    f.truncate(size)
            return make

        def content(data):
            return sized(len(data), data)

        # A file that is there and cannot be read stops the request; one that
        # is not there, or is read to no text, means no filters.
        cases = [
            ('missing', None, 'missing', None),
            ('a folder', directory, 'directory', None),
            ('a link that loops', lambda path: os.symlink(path, path),
             'open_failed', None),
            ('3 bytes', content(b'[f]'), 'too_small', 3),
            ('16 MiB', sized(16_777_216, b'[filters]\n*\n'), 'too_large',
             16_777_216),
            ('a zero first', content(b'\0[filters]\n*\n'), 'decoded_empty',
             13),
            ('utf-32', content(b'\xff\xfe\0\0[\0\0\0'), 'decoded_empty', 8),
        ]
        for name, make, problem, size in cases:
            with self.subTest(name), self.case_folder() as folder:
                binary = self.install(os.path.join(folder, 'bin'))
                if make:
                    make(os.path.join(folder, 'bin', 'Velmora.ini'))
                report = self.report(os.path.dirname(binary))
                config = report['config']
                self.assertEqual(config['path'],
                                 os.path.join(folder, 'bin', 'Velmora.ini'))
                self.assertFalse(config['read'])
                self.assertEqual(config['problem'], problem)
                self.assertEqual(config['size'], size)
                self.assertEqual(report['filters'], [])
                unreadable = problem in ('directory', 'open_failed')
                self.assertEqual(config['state'], 'unreadable' if unreadable
                                 else 'missing' if problem == 'missing'
                                 else 'read')
                self.assertEqual(report['decision']['request'],
                                 None if unreadable else 'sleep')

    def test_filters_lines_and_encodings(self):
        text = ('; keep awake\r\n[Filters]\r\nvlc\r\n\r\nregexp: ^/opt/(\r\n'
                '*\r\nvlc\r\nÉté\r\n[filters]\r\nmpv\r\n')
        for encoding, name in (('utf-8', 'ansi'), ('utf-8-sig', 'utf-8'),
                               ('utf-16-le', 'utf-16le'),
                               ('utf-16-be', 'utf-16be')):
            with self.subTest(encoding), self.case_folder() as folder:
                binary = self.install(os.path.join(folder, 'bin'), text,
                                      encoding)
                report = self.report(os.path.dirname(binary),
                                     '--path', '/usr/bin/mpv')
                self.assertTrue(report['config']['read'])
                self.assertEqual(report['config']['encoding'], name)
                self.assertEqual(
                    [(f['line'], f['pattern'], f['same_as_line'])
                     for f in report['filters']],
                    [(3, 'vlc', None), (5, '^/opt/(', None), (6, '.*', None),
                     (7, 'vlc', 3), (8, 'Été', None)])
                bad = report['filters'][1]
                self.assertFalse(bad['compiles'])
                self.assertIn('missing closing parenthesis',
                              bad['compile_error']['message'])
                self.assertEqual(bad['compile_error']['offset'], 7)
                star = report['filters'][2]
                self.assertTrue(star['matches_empty'])
                self.assertTrue(star['matches_velmora'])
                self.assertEqual(
                    [(n['kind'], n['line'], n['count'])
                     for n in report['notes']],
                    [('second_filters_header', 9, 1)])
                # "*" matches the one path given.
                self.assertEqual(report['decision']['veto'],
                                 {'path': '/usr/bin/mpv', 'filter': '.*',
                                  'line': 6})

    def test_paths_given_instead_of_the_running_programs(self):
        config = ('[filters]\nvlc\nregexp:^/opt/games/\ncafé\n'
                  '/home/*/bin/?layer\n')
        # Filters any running program may match: only paths given with
        # --path meet them. Without --path, see below.
        cases = [
            (['/usr/bin/VLC'], '/usr/bin/VLC', 'vlc'),
            (['/usr/bin/mpv', '/opt/games/chess'], '/opt/games/chess',
             '^/opt/games/'),
            (['/srv/opt/games/chess'], None, None),
            (['/usr/bin/CAFÉ'], None, None),
            (['/usr/bin/café-au-lait'], '/usr/bin/café-au-lait', 'café'),
            (['/home/ann/bin/Player', '/a'], '/home/ann/bin/Player',
             '/home/.*/bin/.layer'),
        ]
        with self.case_folder() as folder:
            bin_folder = os.path.dirname(
                self.install(os.path.join(folder, 'bin'), config))
            for paths, path, pattern in cases:
                with self.subTest(paths=paths):
                    args = [a for p in paths for a in ('--path', p)]
                    report = self.report(bin_folder, *args)
                    veto = report['decision']['veto']
                    self.assertEqual(veto and veto['path'], path)
                    self.assertEqual(veto and veto['filter'], pattern)
                    if paths:
                        self.assertEqual(report['processes']['source'], 'paths')
                        self.assertEqual(report['processes']['paths'],
                                         sorted(set(paths),
                                                key=lambda p: p.encode('utf-16-be')))
        # Without --path the running programs are met, by filters that are
        # unique to this run so that no program on the machine matches.
        token = uuid.uuid4().hex
        with self.case_folder() as folder:
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'),
                f'[filters]\nvlc-{token}\nregexp:^/opt/games-{token}/\n'))
            report = self.report(bin_folder)
            self.assertEqual(report['processes']['source'], 'running')
            self.assertIsNone(report['decision']['veto'])

    def test_another_file_by_a_relative_name(self):
        with self.case_folder() as folder:
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'), '[filters]\n*\n'))
            with open(os.path.join(folder, 'other.ini'), 'w') as f:
                f.write('[filters]\nplayer\n')
            report = self.report(bin_folder, '--config', 'other.ini',
                                 '--path', '/usr/bin/vlc', cwd=folder)
            self.assertEqual(report['config']['path'],
                             os.path.join(folder, 'other.ini'))
            self.assertTrue(report['config']['given'])
            self.assertEqual([f['pattern'] for f in report['filters']],
                             ['player'])
            self.assertEqual(report['decision']['request'], 'sleep')

    def test_usage(self):
        with self.case_folder() as folder:
            check = os.path.join(folder, 'velmora-check')
            self.install(folder)
            result = subprocess.run([check, '--frobnicate'],
                                    capture_output=True, timeout=RUN_SECONDS)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stdout, b'')
            self.assertIn(b"unknown option '--frobnicate'", result.stderr)
            for option in ('--help', '-h'):
                code, text = self.run_check(folder, option, expect_code=0)
                self.assertTrue(text.startswith('Usage: velmora-check'))
            code, text = self.run_check(folder, '--version', expect_code=0)
            self.assertRegex(text, r'^velmora-check \d+\.\d+\.\d+\n$')
            code, text = self.run_check(folder, '--path', '/x', expect_code=0)
            self.assertIn('there is no such file', text)
            self.assertIn('Decision: SLEEP.', text)


def linked_sleeper(folder):
    """The sleeper in FOLDER/apps, reached through a link of the user's own,
    FOLDER/mysleep: (target, link)."""
    target = os.path.join(folder, 'apps', 'sleeper')
    os.makedirs(os.path.dirname(target))
    shutil.copy2(harness.SLEEPER, target)
    link = os.path.join(folder, 'mysleep')
    os.symlink(target, link)
    return target, link


class ProgramFileTest(CheckTestCase):
    """A link or a script named by --path or by a filter: what running
    programs from it show as, which is what Velmora matches."""

    def test_links_and_scripts_are_told_apart(self):
        with self.case_folder() as folder:
            target, link = linked_sleeper(folder)
            script = os.path.join(folder, 'job.py')
            with open(script, 'w') as f:
                f.write('#!/usr/bin/env python3\nimport time\n')
            os.chmod(script, 0o755)
            python = os.path.realpath(shutil.which('python3'))
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'), f'[filters]\n{link}\n{script}\n'))
            report = self.report(bin_folder, '--path', link, '--path', script)
            linked, scripted = report['path_answers']
            self.assertEqual([m['line'] for m in linked['matches']], [2])
            self.assertEqual(linked['program']['kind'], 'link')
            self.assertEqual(linked['program']['runs_as'], target)
            self.assertEqual(linked['program']['runs_as_matches'], [])
            self.assertEqual(scripted['program']['kind'], 'script')
            self.assertEqual(scripted['program']['command'], 'python3')
            self.assertEqual(scripted['program']['runs_as'], python)
            self.assertTrue(scripted['program']['runs_as_interpreter'])
            self.assertEqual(
                [(n['kind'], n['line'], n['subject']) for n in report['notes']
                 if n['kind'] in ('linked_program', 'script')],
                [('linked_program', 2, target), ('script', 3, python)])
            code, text = self.run_check(bin_folder, '--path', link,
                                        '--path', script)
            self.assertIn(f'It is a link to {target}: running programs show '
                          f'as {target}, which no filter matches.', text)
            self.assertIn(f'It is a script (#!/usr/bin/env python3): it runs '
                          f'as {python}', text)
            self.assertIn('systemd-inhibit --what=sleep --who=job.py', text)

    def test_a_program_started_through_a_link_shows_as_its_target(self):
        # What the note says, shown: Velmora does not see the link's name.
        with self.case_folder() as folder:
            target, link = linked_sleeper(folder)
            process = subprocess.Popen([link], stdin=subprocess.DEVNULL,
                                       preexec_fn=harness.die_with_harness)
            self.programs.callback(harness.stop, process)
            self.assertEqual(os.readlink(f'/proc/{process.pid}/exe'), target)
            binary = self.install(os.path.join(folder, 'bin'),
                                  f'[filters]\n{link}\n')
            report = self.report(os.path.dirname(binary))
            self.assertIsNone(report['decision']['veto'])
            self.assertEqual([n['kind'] for n in report['notes']],
                             ['linked_program'])
            self.logind.clear()
            self.assertEqual(self.run_velmora(binary), SLEEP)


class SystemTest(CheckTestCase):
    """What logind would do with the request, read without asking for it."""

    def test_availability_and_locks(self):
        manager = dbus.Interface(
            self.bus_connection.get_object(harness.LOGIND, harness.LOGIND_PATH),
            harness.MANAGER)
        self.logind.mock.AddMethod(harness.MANAGER, 'CanHibernate', '', 's',
                                   'ret = "na"')
        # Locks the mock holds while their descriptors stay open here.
        upgrade = manager.Inhibit('shutdown:sleep', 'apt',
                                  'Upgrading packages', 'block')
        delay = manager.Inhibit('sleep', 'player', 'Saving state', 'delay')
        idle = manager.Inhibit('idle', 'screen', 'Playing a film', 'block')
        for lock in (upgrade, delay, idle):
            self.addCleanup(os.close, lock.take())
        self.logind.clear()
        token = f'velmora-absent-{uuid.uuid4().hex}'
        with self.case_folder() as folder:
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'), f'[filters]\n{token}\n'))
            report = self.report(bin_folder)
            system = report['system']
            self.assertTrue(system['reached'])
            self.assertEqual(system['can_sleep'], 'yes')
            self.assertEqual(system['can_hibernate'], 'na')
            self.assertEqual(
                sorted((lock['who'], lock['why'], lock['what'], lock['mode'])
                       for lock in system['locks']),
                [('apt', 'Upgrading packages', 'shutdown:sleep', 'block'),
                 ('player', 'Saving state', 'sleep', 'delay'),
                 ('screen', 'Playing a film', 'idle', 'block')])
            code, text = self.run_check(bin_folder, expect_code=0)
            self.assertIn('logind would refuse: "apt" (process', text)
            self.assertIn('holds a sleep lock: "Upgrading packages".', text)
            self.assertIn('"player" (process', text)
            self.assertIn('Hibernation: not available on this system.', text)
            self.assertNotIn('screen', text)  # an idle lock is no sleep lock
            code, text = self.run_check(bin_folder, '--', '-h', expect_code=0)
            self.assertIn('Hibernation: not available on this system.', text)
            # Only questions reached logind.
            self.assertEqual(self.requests(), NOTHING)


class NoLogindTest(CheckTestCase):
    """A bus without logind, and no bus at all: one line each."""

    def test_one_line_says_why(self):
        cases = [
            ('no bus', 'unix:path=/nonexistent/velmora-bus', 'no system bus'),
            ('no logind', self.logind_less_bus,
             'logind is not running on the system bus'),
        ]
        for name, address, problem in cases:
            with self.subTest(name), self.case_folder() as folder:
                bin_folder = os.path.dirname(
                    self.install(os.path.join(folder, 'bin')))
                env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
                result = subprocess.run(
                    [os.path.join(bin_folder, 'velmora-check')],
                    capture_output=True, env=env, timeout=RUN_SECONDS)
                text = result.stdout.decode()
                self.assertIn(f'  logind could not be asked: {problem}.\n',
                              text)
                section = text.split('What the system would do')[1]
                self.assertEqual(len(section.strip().splitlines()), 2, text)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        bus = harness.PrivateBus(tempfile.mkdtemp(dir=cls.class_folder))
        cls.addClassCleanup(bus.close)
        cls.logind_less_bus = bus.address


class PrivilegeTest(CheckTestCase):
    """As an ordinary user, velmora-check says what root would see."""

    def test_run_as_root_hint(self):
        if os.geteuid() != 0 or not shutil.which('setpriv'):
            self.skipTest('needs root and setpriv')
        token = f'velmora-absent-{uuid.uuid4().hex}'
        with self.case_folder() as folder:
            os.chmod(folder, 0o755)
            bin_folder = os.path.dirname(self.install(
                os.path.join(folder, 'bin'),
                f'[filters]\n{folder}/root-apps/*\n'))
            # A program of root's, which the service would see and veto on.
            self.start(os.path.join(folder, 'root-apps', 'backup'))
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
            as_nobody = ['setpriv', '--reuid=65534', '--regid=65534',
                         '--clear-groups',
                         os.path.join(bin_folder, 'velmora-check')]
            result = subprocess.run(as_nobody + ['--json'], capture_output=True,
                                    env=env, timeout=RUN_SECONDS)
            report = json.loads(result.stdout)
            processes = report['processes']
            self.assertEqual(processes['privilege'], 'limited')
            self.assertGreaterEqual(processes['hidden'], 1)
            hidden = [p for p in processes['not_read'] if p['why'] == 'hidden']
            self.assertIn('backup', [p['name'] for p in hidden])
            self.assertEqual({p['owner'] for p in hidden
                              if p['name'] == 'backup'}, {'root'})
            if _is_kernel_thread(2):
                self.assertGreater(processes['kernel_threads'], 0)
                self.assertNotIn(2, [p['id'] for p in hidden])
            # No filter matched what it could see, but the hidden backup
            # may be listed: the answer is hedged, with an exit code of its
            # own, and the backup is named.
            self.assertEqual(result.returncode, 3)
            self.assertEqual(report['verdict']['exit_code'], 3)
            self.assertTrue(report['verdict']['hidden_could_change'])
            run = subprocess.run(as_nobody, capture_output=True, env=env,
                                 timeout=RUN_SECONDS)
            self.assertEqual(run.returncode, 3)
            text = run.stdout.decode()
            self.assertIn('hidden from you, but not from the service: run as '
                          'root (sudo velmora-check) to see what the service '
                          'sees.', text)
            named = re.search(r'\n    user root: (.*?)\n  \S', text, re.S)
            self.assertRegex(named.group(1), r'\bbackup \(\d+\)')
            self.assertIn('Decision: SLEEP, as far as this user can see (',
                          text)
            self.assertNotIn('cannot see those either', text)
            # As root, the same run finds the program and its owner.
            root = self.report(bin_folder)
            self.assertEqual(root['processes']['privilege'], 'full')
            self.assertEqual(root['decision']['veto']['path'],
                             f'{folder}/root-apps/backup')
            self.assertEqual(
                [(p['name'], p['owner'])
                 for p in root['decision']['veto_processes']],
                [('backup', 'root')])


def _is_kernel_thread(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            flags = int(f.read().rsplit(')', 1)[1].split()[6])
    except (OSError, ValueError, IndexError):
        return False
    return flags & 0x00200000 != 0


if __name__ == '__main__':
    unittest.main(verbosity=2)
