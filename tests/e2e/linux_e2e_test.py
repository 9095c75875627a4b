#!/usr/bin/python3
"""End-to-end tests of the Linux velmora binary.

Each case copies the built binary into a fresh temporary folder (with or
without a Velmora.ini beside it), starts copies of a small sleeper program at
chosen paths, runs velmora once and checks what reached logind. logind is
python-dbusmock's template on a private dbus-daemon that stands in for the
system bus through DBUS_SYSTEM_BUS_ADDRESS.

Run with Debian's python3 (python3-dbusmock, python3-dbus), with VELMORA_BIN
and VELMORA_SLEEPER naming the two built programs; CTest does this. Every
process a test starts is ended by that test, and by the kernel should the
harness itself die (PR_SET_PDEATHSIG).
"""

import contextlib
import ctypes
import dataclasses
import os
import re
import select
import socket
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

VELMORA = os.environ.get('VELMORA_BIN', '')
SLEEPER = os.environ.get('VELMORA_SLEEPER', '')
PYTHON = '/usr/bin/python3'
BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          'system_bus.conf')

LOGIND = 'org.freedesktop.login1'
LOGIND_PATH = '/org/freedesktop/login1'
MANAGER = 'org.freedesktop.login1.Manager'
MOCK = 'org.freedesktop.DBus.Mock'

STARTUP_SECONDS = 20
RUN_SECONDS = 60

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_harness():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _stop(process):
    if process.poll() is None:
        process.kill()
    process.wait(timeout=10)


def _units(text):
    """Length in UTF-16 code units, the unit Velmora counts paths in."""
    return len(text.encode('utf-16-le')) // 2


def _encode(text, encoding):
    marks = {'utf-8': b'', 'utf-8-sig': b'\xef\xbb\xbf',
             'utf-16-le': b'\xff\xfe', 'utf-16-be': b'\xfe\xff'}
    codec = 'utf-8' if encoding.startswith('utf-8') else encoding
    return marks[encoding] + text.encode(codec)


def _plain(value):
    """A D-Bus argument as a plain Python value, for comparison."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.UInt64, dbus.UInt32, dbus.Int32, dbus.Int64)):
        return int(value)
    return value


class PrivateBus:
    """A dbus-daemon of our own, on a socket in `folder`."""

    def __init__(self, folder):
        self.log = open(os.path.join(folder, 'dbus-daemon.log'), 'wb')
        self.process = subprocess.Popen(
            ['dbus-daemon', '--config-file=' + BUS_CONFIG, '--nofork',
             '--nopidfile', '--address=unix:path=' + os.path.join(folder, 'bus'),
             '--print-address=1'],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log,
            preexec_fn=_die_with_harness)
        try:
            ready, _, _ = select.select([self.process.stdout], [], [],
                                        STARTUP_SECONDS)
            line = self.process.stdout.readline() if ready else b''
            if not line.strip():
                raise RuntimeError('dbus-daemon did not start')
            self.address = line.decode().strip()
            self.connection = dbus.bus.BusConnection(self.address)
        except BaseException:
            self.close()
            raise

    def close(self):
        _stop(self.process)
        self.process.stdout.close()
        self.log.close()


class MockLogind:
    """python-dbusmock's logind on `bus`; `flags_methods` selects whether it
    has SuspendWithFlags/HibernateWithFlags (logind 246 and later) and
    `refuse` makes every power method fail as an unauthorized caller's
    would."""

    POWER_METHODS = ('SuspendWithFlags', 'HibernateWithFlags', 'Suspend',
                     'Hibernate')

    def __init__(self, bus, folder, flags_methods=True, refuse=False):
        self.log = open(os.path.join(folder, 'dbusmock.log'), 'wb')
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
        self.process = subprocess.Popen(
            [PYTHON, '-m', 'dbusmock', '--system', '--template', 'logind'],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            env=env, preexec_fn=_die_with_harness)
        try:
            deadline = time.monotonic() + STARTUP_SECONDS
            while not bus.connection.name_has_owner(LOGIND):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError('the mock logind did not start')
                time.sleep(0.05)
            self.mock = dbus.Interface(
                bus.connection.get_object(LOGIND, LOGIND_PATH), MOCK)
            refusal = ("raise dbus.exceptions.DBusException('Access denied', "
                       "name='org.freedesktop.DBus.Error.AccessDenied')"
                       if refuse else '')
            for name in self.POWER_METHODS:
                with_flags = name.endswith('WithFlags')
                if with_flags and not flags_methods:
                    continue
                # Replaces the template's own Suspend/Hibernate where needed.
                if with_flags or refuse:
                    self.mock.AddMethod(MANAGER, name, 't' if with_flags else 'b',
                                        '', refusal)
        except BaseException:
            self.close()
            raise

    def calls(self):
        """Every call the mock received, as (method, [arguments])."""
        return [(str(name), [_plain(a) for a in args])
                for _, name, args in self.mock.GetCalls()]

    def clear(self):
        self.mock.ClearCalls()

    def close(self):
        _stop(self.process)
        self.log.close()


@dataclasses.dataclass
class Case:
    name: str
    expected: list
    # Velmora.ini beside the binary; "{dir}" stands for the case's folder.
    config: str = None
    encoding: str = 'utf-8'
    # Programs to have running, as paths inside the case's folder.
    programs: tuple = ()
    args: tuple = ()
    folder: str = 'bin'


class VelmoraTestCase(unittest.TestCase):
    """Runs velmora against a fresh bus and mock logind per class."""

    FLAGS_METHODS = True
    REFUSE = False
    WITH_BUS = True

    @classmethod
    def setUpClass(cls):
        if not (os.access(VELMORA, os.X_OK) and os.access(SLEEPER, os.X_OK)):
            raise RuntimeError('VELMORA_BIN and VELMORA_SLEEPER must name the '
                               'built programs')
        cls.class_folder = tempfile.mkdtemp(prefix='velmora-e2e-bus-')
        cls.addClassCleanup(shutil.rmtree, cls.class_folder, True)
        cls.logind = None
        if cls.WITH_BUS:
            bus = PrivateBus(cls.class_folder)
            cls.addClassCleanup(bus.close)
            cls.bus_address = bus.address
            cls.bus_connection = bus.connection
            cls.logind = MockLogind(bus, cls.class_folder, cls.FLAGS_METHODS,
                                    cls.REFUSE)
            cls.addClassCleanup(cls.logind.close)
        else:
            cls.bus_address = 'unix:path=' + os.path.join(cls.class_folder,
                                                          'no-bus')

    def setUp(self):
        if self.logind:
            self.logind.clear()

    @contextlib.contextmanager
    def case_folder(self):
        """A fresh folder whose running programs are ended on leaving."""
        folder = tempfile.mkdtemp(prefix='velmora-e2e-')
        with contextlib.ExitStack() as stack:
            stack.callback(shutil.rmtree, folder, True)
            self.programs = stack
            yield folder

    def install(self, folder, config=None, encoding='utf-8'):
        """Copies velmora into `folder`, with `config` beside it if given."""
        os.makedirs(folder, exist_ok=True)
        binary = os.path.join(folder, 'velmora')
        shutil.copy2(VELMORA, binary)
        if config is not None:
            with open(os.path.join(folder, 'Velmora.ini'), 'wb') as f:
                f.write(_encode(config, encoding))
        return binary

    def start(self, path):
        """Runs a copy of the sleeper at `path` until the case ends."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy2(SLEEPER, path)
        # Popen returns once exec has succeeded, so /proc/PID/exe is `path`.
        process = subprocess.Popen([path], stdin=subprocess.DEVNULL,
                                   preexec_fn=_die_with_harness)
        self.programs.callback(_stop, process)
        self.assertEqual(os.readlink(f'/proc/{process.pid}/exe'), path)
        return process

    def run_velmora(self, binary, args=(), cwd=None):
        """Runs velmora once; it must exit 0 and print nothing. Returns the
        calls logind received."""
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
        result = subprocess.run([binary, *args], stdin=subprocess.DEVNULL,
                                capture_output=True, env=env, cwd=cwd,
                                timeout=RUN_SECONDS)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b'')
        self.assertEqual(result.stderr, b'')
        return self.logind.calls() if self.logind else []

    def run_logged(self, binary, args=()):
        """Runs velmora once with the system log caught: in a mount namespace
        of its own, /dev/log and journald's native socket are sockets of
        this test's. Returns the calls logind received and the lines logged;
        the journal entries' fields go to self.logged (syslog lines carry
        MESSAGE and _TRANSPORT alone)."""
        if os.geteuid() != 0:
            self.skipTest('catching the system log needs a mount namespace')
        folder = tempfile.mkdtemp(prefix='velmora-e2e-log-')
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, 'log')
        native = os.path.join(folder, 'journal')
        with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sink, \
                socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as journal:
            sink.bind(path)
            journal.bind(native)
            catch = ('mount -t tmpfs velmora-test /dev && : > /dev/log && '
                     'mount --bind "$0" /dev/log && '
                     'mount -t tmpfs velmora-test /run && '
                     'mkdir -p /run/systemd/journal && '
                     ': > /run/systemd/journal/socket && '
                     'mount --bind "$1" /run/systemd/journal/socket && '
                     'shift && exec "$@"')
            calls = self.run_velmora(
                'unshare', ['--mount', 'sh', '-c', catch, path, native,
                            binary, *args])
            self.logged = [dict(fields, _TRANSPORT='journal')
                           for fields in _received(journal, _native_fields)]
            lines = _received(sink, bytes.decode)
        # "<30>Dec 13 18:06:44 velmora[123]: text": daemon facility, info.
        for line in lines:
            match = re.fullmatch(r'<30>.{15} velmora\[\d+\]: (.*)', line,
                                 re.DOTALL)
            self.assertIsNotNone(match, line)
            self.logged.append({'MESSAGE': match.group(1),
                                '_TRANSPORT': 'syslog'})
        return calls, [entry['MESSAGE'] for entry in self.logged]

    def check_cases(self, cases):
        for case in cases:
            with self.subTest(case.name), self.case_folder() as folder:
                if self.logind:
                    self.logind.clear()
                config = (case.config.format(dir=folder)
                          if case.config is not None else None)
                binary = self.install(os.path.join(folder, case.folder), config,
                                      case.encoding)
                for program in case.programs:
                    self.start(os.path.join(folder, program))
                self.assertEqual(self.run_velmora(binary, case.args),
                                 case.expected)


def _received(sock, parse):
    """Every datagram waiting on `sock`, each through `parse`."""
    sock.setblocking(False)
    found = []
    with contextlib.suppress(BlockingIOError):
        while True:
            found.append(parse(sock.recv(1 << 20)))
    return found


def _native_fields(datagram):
    """journald's native protocol: NAME=value lines, or NAME, a 64-bit
    little-endian length and the value for a value holding a newline."""
    fields, at = {}, 0
    while at < len(datagram):
        end = datagram.index(b'\n', at)
        equals = datagram.find(b'=', at, end)
        if equals >= 0:
            name, value, at = datagram[at:equals], datagram[equals + 1:end], \
                end + 1
        else:
            name = datagram[at:end]
            size = int.from_bytes(datagram[end + 1:end + 9], 'little')
            value = datagram[end + 9:end + 9 + size]
            at = end + 9 + size + 1
        fields[name.decode()] = value.decode()
    return fields


# Velmora's run entries in the journal (src/platform/message_ids.h).
RUN_MESSAGE_ID = '34550fb0f5404beeb8596f566f3d9d74'

SLEEP = [('SuspendWithFlags', [1])]
HIBERNATE = [('HibernateWithFlags', [1])]
NOTHING = []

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
