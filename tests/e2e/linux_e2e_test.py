#!/usr/bin/python3
"""End-to-end tests of the Linux velmora binary.

Each case copies the built binary into a fresh temporary folder (with or
without a Velmora.ini beside it), starts copies of a small sleeper program at
chosen paths, runs velmora once and checks what reached logind, and what it
wrote to the system log: logind is python-dbusmock's template on a private
bus (harness.py).

Run with Debian's python3 (python3-dbusmock, python3-dbus), with VELMORA_BIN
and VELMORA_SLEEPER naming the two built programs; CTest does this.
"""

import os
import shutil
import subprocess
import unittest

from harness import (HIBERNATE, NOTHING, RUN_SECONDS, SLEEP, SLEEPER, Case,
                     VelmoraTestCase)


def _units(text):
    """Length in UTF-16 code units, the unit Velmora counts paths in."""
    return len(text.encode('utf-16-le')) // 2


# Velmora's run entries in the journal (src/platform/message_ids.h).
RUN_MESSAGE_ID = '34550fb0f5404beeb8596f566f3d9d74'

PLAYER = 'apps/Player/player'
PLAYER_FILTERS = '[filters]\n{dir}/apps/player/*\n'


class WithFlagsTest(VelmoraTestCase):
    """A current logind: the requests carry the inhibitor-check flag."""

    def test_requests_and_vetoes(self):
        self.check_cases([
            Case('no configuration sleeps', SLEEP),
            Case('-h hibernates', HIBERNATE, args=['-h']),
            Case('-HIBERNATE after another argument hibernates', HIBERNATE,
                 args=['x', '-HIBERNATE']),
            Case('-h followed by a tab is not the option', SLEEP,
                 args=['-h\tx']),
            Case('-h in quotes is not the option', SLEEP, args=['"-h"']),
            Case('a listed program running vetoes', NOTHING,
                 config=PLAYER_FILTERS, programs=[PLAYER]),
            Case('a listed program running vetoes hibernation too', NOTHING,
                 config=PLAYER_FILTERS, programs=[PLAYER], args=['-h']),
            Case('a listed program not running does not veto', SLEEP,
                 config=PLAYER_FILTERS, programs=['apps/Other/player']),
            Case('a regular expression filter vetoes', NOTHING,
                 config='[filters]\nregexp:^{dir}/apps/[a-z]+/player$\n',
                 programs=[PLAYER]),
            Case('a filter matching velmora itself vetoes every run', NOTHING,
                 config='[filters]\n{dir}/bin/velmora\n'),
            Case('filters outside the filters section are ignored', SLEEP,
                 config='[other]\n{dir}/apps/*\n', programs=[PLAYER]),
            Case('a folder named with blanks and -h sleeps without arguments',
                 SLEEP, folder='My -h Apps'),
            Case('a folder named with blanks and -h hibernates with -h',
                 HIBERNATE, folder='My -h Apps', args=['-h']),
        ])

    def test_configuration_encodings(self):
        # One configuration naming a program under a non-ASCII folder, in
        # every encoding with a byte-order mark, and as plain UTF-8.
        config = '[filters]\r\n{dir}/jeux Ω/joueur 😀\r\n'
        program = 'jeux Ω/joueur 😀'
        cases = []
        for encoding in ('utf-16-le', 'utf-16-be', 'utf-8-sig', 'utf-8'):
            cases += [
                Case(f'{encoding}: listed program running', NOTHING,
                     config=config, encoding=encoding, programs=[program]),
                Case(f'{encoding}: other program running', SLEEP,
                     config=config, encoding=encoding,
                     programs=['jeux Ω/joueur']),
            ]
        self.check_cases(cases)

    def test_only_the_configuration_beside_the_binary_counts(self):
        with self.case_folder() as folder:
            # "*" vetoes every run wherever it is read.
            elsewhere = os.path.join(folder, 'cwd')
            os.makedirs(elsewhere)
            with open(os.path.join(elsewhere, 'Velmora.ini'), 'w') as f:
                f.write('[filters]\n*\n')
            binary = self.install(os.path.join(folder, 'bin'))
            self.assertEqual(self.run_velmora(binary, cwd=elsewhere), SLEEP)
            self.logind.clear()
            shutil.copy(os.path.join(elsewhere, 'Velmora.ini'),
                        os.path.join(folder, 'bin'))
            self.assertEqual(self.run_velmora(binary, cwd=elsewhere), NOTHING)

    def test_configuration_held_open_elsewhere_is_still_read(self):
        # Linux cannot open a file without sharing: another program holding
        # Velmora.ini open does not hide it.
        with self.case_folder() as folder:
            binary = self.install(os.path.join(folder, 'bin'),
                                  f'[filters]\n{folder}/bin/velmora\n')
            with open(os.path.join(folder, 'bin', 'Velmora.ini'), 'r+b'):
                self.assertEqual(self.run_velmora(binary), NOTHING)

    def test_removed_or_replaced_program_still_vetoes(self):
        for replace in (False, True):
            with self.subTest(replaced=replace), self.case_folder() as folder:
                self.logind.clear()
                path = os.path.join(folder, 'apps', 'player')
                binary = self.install(
                    os.path.join(folder, 'bin'),
                    f'[filters]\nregexp:^{folder}/apps/player$\n')
                self.start(path)
                os.remove(path)
                if replace:
                    shutil.copy2(SLEEPER, path)
                self.assertEqual(self.run_velmora(binary), NOTHING)

    def test_program_paths_of_any_length_are_seen(self):
        # Windows' bound of 260 units is no bound here: the kernel gives
        # paths of up to PATH_MAX - 1 bytes, and each one keeps the machine
        # awake. Characters outside the BMP count twice in UTF-16 and four
        # times in UTF-8.
        emoji, letters = '😀' * 40 + '/', 'd' * 200 + '/'
        for units, segment in ((259, emoji), (260, emoji), (300, emoji),
                               (4095, letters)):
            with self.subTest(units=units), self.case_folder() as folder:
                self.logind.clear()
                base, tail = f'{folder}/apps/', '/player'
                middle = units - _units(base) - _units(tail)
                segments = []
                while middle > 2 * _units(segment):
                    segments.append(segment)
                    middle -= _units(segment)
                path = base + ''.join(segments) + 'x' * middle + tail
                self.assertEqual(_units(path), units)
                self.assertLess(len(path.encode()), 4096)
                binary = self.install(os.path.join(folder, 'bin'),
                                      f'[filters]\n{folder}/apps/*/player\n')
                self.start(path)
                self.assertEqual(self.run_velmora(binary), NOTHING)


class SystemLogTest(VelmoraTestCase):
    """Every run leaves one line in the system log saying why."""

    def test_one_line_per_run(self):
        with self.case_folder() as folder:
            binary = self.install(os.path.join(folder, 'bin'))
            config = os.path.join(folder, 'bin', 'Velmora.ini')
            self.assertEqual(self.run_logged(binary), (SLEEP, [
                f'asked for sleep: accepted; no filters in {config}']))
            # libsystemd was loaded for logind: its sd_journal_sendv wrote
            # the entry, to the same socket.
            self.assertEqual(self.logged[0]['_TRANSPORT'], 'journal')
            self.assertEqual(self.logged[0]['VELMORA_OUTCOME'], 'accepted')
            self.assertEqual(self.logged[0]['VELMORA_REQUEST'], 'sleep')

            self.logind.clear()
            with open(config, 'w') as f:
                f.write(f'; players\n[filters]\n\n{folder}/apps/player/*\n')
            self.start(os.path.join(folder, PLAYER))
            self.assertEqual(self.run_logged(binary, ['-h']), (NOTHING, [
                f'no request: {folder}/{PLAYER} matches line 4 of {config}: '
                f'{folder}/apps/player/*']))
            # A veto loads no library: the entry went to journald's socket
            # in its native protocol, with the same facts as fields.
            entry = self.logged[0]
            self.assertEqual(entry['_TRANSPORT'], 'journal')
            self.assertEqual(
                {k: v for k, v in entry.items() if k.startswith('VELMORA_')
                 or k in ('MESSAGE_ID', 'SYSLOG_IDENTIFIER', 'PRIORITY')},
                {'MESSAGE_ID': RUN_MESSAGE_ID, 'SYSLOG_IDENTIFIER': 'velmora',
                 'PRIORITY': '6', 'VELMORA_OUTCOME': 'kept-awake',
                 'VELMORA_CONFIG': config, 'VELMORA_FILTERS': '1',
                 'VELMORA_PROGRAMS': entry['VELMORA_PROGRAMS'],
                 'VELMORA_PROGRAM': f'{folder}/{PLAYER}',
                 # The filter as stored: the wildcard translated.
                 'VELMORA_FILTER': f'{folder}/apps/player/.*',
                 'VELMORA_LINE': '4',
                 'VELMORA_LINE_TEXT': f'{folder}/apps/player/*'})

            self.logind.clear()
            with open(config, 'w') as f:
                f.write('[filters]\nno-such-program-anywhere\n')
            calls, lines = self.run_logged(binary, ['-h'])
            self.assertEqual(calls, HIBERNATE)
            self.assertEqual(len(lines), 1)
            self.assertRegex(lines[0], r'^asked for hibernation: accepted; '
                             r'1 filter matched none of \d+ programs$')


class UnreadableConfigurationTest(VelmoraTestCase):
    """A Velmora.ini that exists but cannot be read makes no request, and the
    log says why; one that does not exist still means no filters."""

    def test_unreadable_makes_no_request(self):
        # Root reads any file, so the denied case runs without the two
        # capabilities that let it: a file of root's with mode 000 is then
        # as closed to it as to anyone.
        without_dac = ['setpriv',
                       '--bounding-set=-dac_override,-dac_read_search']
        cases = [
            ('a folder', lambda path: os.mkdir(path), [], 'it is a folder'),
            ('mode 000', lambda path: os.close(os.open(
                path, os.O_CREAT | os.O_WRONLY, 0)), without_dac,
             'access denied'),
            ('a link that loops', lambda path: os.symlink(path, path), [],
             'it cannot be opened'),
        ]
        for name, make, prefix, why in cases:
            with self.subTest(name), self.case_folder() as folder:
                self.logind.clear()
                binary = self.install(os.path.join(folder, 'bin'))
                config = os.path.join(folder, 'bin', 'Velmora.ini')
                make(config)
                command = [*prefix, binary]
                calls, lines = self.run_logged(command[0], command[1:])
                self.assertEqual((calls, lines), (NOTHING, [
                    f'no request: unreadable configuration: {config} cannot '
                    f'be read: {why}']))

    def test_missing_still_sleeps(self):
        # Also through a link to a file that is gone, as the package's
        # /usr/libexec/velmora/Velmora.ini is once /etc/velmora's file is.
        for linked in (False, True):
            with self.subTest(linked=linked), self.case_folder() as folder:
                self.logind.clear()
                binary = self.install(os.path.join(folder, 'bin'))
                config = os.path.join(folder, 'bin', 'Velmora.ini')
                if linked:
                    os.symlink(os.path.join(folder, 'etc', 'Velmora.ini'),
                               config)
                self.assertEqual(self.run_logged(binary), (SLEEP, [
                    f'asked for sleep: accepted; no filters in {config}']))


class RefusingLogindLogTest(VelmoraTestCase):
    """logind's refusal reaches the system log in its own words."""

    REFUSE = True

    def test_the_refusal_is_logged(self):
        with self.case_folder() as folder:
            binary = self.install(os.path.join(folder, 'bin'))
            config = os.path.join(folder, 'bin', 'Velmora.ini')
            self.assertEqual(self.run_logged(binary), (SLEEP, [
                'asked for sleep: refused (logind SuspendWithFlags: '
                'org.freedesktop.DBus.Error.AccessDenied: Access denied); '
                f'no filters in {config}']))


class NoBusLogTest(VelmoraTestCase):
    """Without a bus the log says so."""

    WITH_BUS = False

    def test_no_bus_is_logged(self):
        with self.case_folder() as folder:
            binary = self.install(os.path.join(folder, 'bin'))
            config = os.path.join(folder, 'bin', 'Velmora.ini')
            self.assertEqual(self.run_logged(binary, ['-h']), (NOTHING, [
                'asked for hibernation: refused (no system bus); '
                f'no filters in {config}']))


class HelpTest(VelmoraTestCase):
    """--help and --version, each as the only argument, print and make no
    request; with anything else beside them the usual rule applies."""

    def run_printing(self, args):
        with self.case_folder() as folder:
            self.logind.clear()
            binary = self.install(os.path.join(folder, 'bin'))
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
            result = subprocess.run([binary, *args], stdin=subprocess.DEVNULL,
                                    capture_output=True, env=env,
                                    timeout=RUN_SECONDS)
            return result, self.logind.calls()

    def test_help_and_version_alone_make_no_request(self):
        for args, expected in ((['--help'], b'Usage: velmora'),
                               (['--version'], b'velmora 1.')):
            with self.subTest(args=args):
                result, calls = self.run_printing(args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(expected),
                                result.stdout)
                self.assertEqual(result.stderr, b'')
                self.assertEqual(calls, NOTHING)

    def test_anything_else_keeps_the_rule(self):
        self.check_cases([
            Case('--help with another argument sleeps', SLEEP,
                 args=['--help', 'x']),
            Case('--version then -h hibernates', HIBERNATE,
                 args=['--version', '-h']),
            Case('--HELP is no option here', SLEEP, args=['--HELP']),
            Case('-help sleeps', SLEEP, args=['-help']),
        ])


class OldLogindTest(VelmoraTestCase):
    """A logind before version 246: the plain methods, non-interactive."""

    FLAGS_METHODS = False

    def test_falls_back_to_the_plain_methods(self):
        self.check_cases([
            Case('sleep', [('Suspend', [False])]),
            Case('hibernate', [('Hibernate', [False])], args=['-h']),
            Case('veto', NOTHING, config=PLAYER_FILTERS, programs=[PLAYER]),
        ])


class RefusingLogindTest(VelmoraTestCase):
    """A logind that refuses: one request, no fallback, still exit 0."""

    REFUSE = True

    def test_a_refusal_is_not_retried(self):
        self.check_cases([
            Case('sleep', SLEEP),
            Case('hibernate', HIBERNATE, args=['-h']),
        ])


class NoBusTest(VelmoraTestCase):
    """No system bus at all: velmora finds none, says nothing, exits 0."""

    WITH_BUS = False

    def test_exits_quietly(self):
        self.check_cases([
            Case('sleep', NOTHING),
            Case('hibernate', NOTHING, args=['-h']),
        ])


if __name__ == '__main__':
    unittest.main(verbosity=2)
