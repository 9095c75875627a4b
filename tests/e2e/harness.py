"""The harness of the Linux end-to-end suites: the real programs of the
build, copied into temporary folders, against python-dbusmock's logind on a
private dbus-daemon that stands in for the system bus through
DBUS_SYSTEM_BUS_ADDRESS.

VelmoraTestCase gives each test class a fresh bus and mock logind (or no
bus at all), installs velmora with or without a Velmora.ini beside it,
starts copies of a small sleeper program at chosen paths, runs velmora and
reads what reached logind, or what it wrote to the system log. The suites
beside this file import it; Python finds it there, as the folder of the
script it runs.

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


def die_with_harness():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait(timeout=10)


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
            preexec_fn=die_with_harness)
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
        stop(self.process)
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
            env=env, preexec_fn=die_with_harness)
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
        stop(self.process)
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
                                   preexec_fn=die_with_harness)
        self.programs.callback(stop, process)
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


# What logind receives from one run of velmora.
SLEEP = [('SuspendWithFlags', [1])]
HIBERNATE = [('HibernateWithFlags', [1])]
NOTHING = []
