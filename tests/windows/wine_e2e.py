#!/usr/bin/env python3
"""End-to-end tests of the 64-bit Velmora.exe under wine64.

    wine_e2e.py --work DIR [paths...] setup
    wine_e2e.py --work DIR [paths...] case NAME
    wine_e2e.py --work DIR [paths...] cleanup
    wine_e2e.py --work DIR [paths...] program EXE

`program` runs EXE (a test program of ours) in the prefix and passes its
output and exit code on.

`setup` creates a fresh Wine prefix in DIR/prefix, selects Wine's display-less
graphics driver (so that windows can exist without an X server) and starts a
"keeper": a sleeper that holds a window open for the whole run, which keeps
Wine's desktop and system processes up between cases, so that every later
process writes only its own trace. `cleanup` ends every process of the
prefix, waits for the Wine server to go, and removes DIR. Each `case` copies
Velmora.exe into a folder of its own under C:\\cases, with or without a
Velmora.ini beside it, starts sleepers from chosen paths to stand for running
programs, runs Velmora and reads its power request from Wine's trace:
Wine's SetSuspendState is a stub that logs "SetSuspendState (h, f, w) stub!"
on the fixme channel.

Every run of Velmora is also checked for exit code 0, no output and no
window (nothing on Wine's window-creation trace).

Only the standard library is used.
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

SLEEP = (0, 0, 0)
HIBERNATE = (1, 0, 0)
NO_REQUEST = None

REQUEST_RE = re.compile(r'SetSuspendState \((-?\d+), (-?\d+), (-?\d+)\) stub!')
WINDOW_RE = re.compile(r'trace:win:\w*CreateWindowEx')

RUN_TIMEOUT = 60      # seconds for one run of Velmora
READY_TIMEOUT = 60    # seconds for a sleeper to come up


class Failure(Exception):
    pass


def prefix_environment(work, prefix):
    """The environment of every Wine program in the test prefix `prefix`,
    kept with its caches and settings inside `work`."""
    env = dict(os.environ)
    env.update({
        'WINEPREFIX': prefix,
        # No Mono or Gecko installer prompts, no menu entries written into
        # the user's home, no window on any display.
        'WINEDLLOVERRIDES': 'mscoree,mshtml=;winemenubuilder.exe=d',
        'WINEDEBUG': '-all',
        'DISPLAY': '',
        'WAYLAND_DISPLAY': '',
        'XDG_CACHE_HOME': os.path.join(work, 'cache'),
        'XDG_DATA_HOME': os.path.join(work, 'data'),
        'XDG_CONFIG_HOME': os.path.join(work, 'config'),
    })
    return env


class Wine:
    """Runs programs in the test prefix."""

    def __init__(self, args):
        self.wine = args.wine
        self.wineserver = args.wineserver
        self.work = os.path.abspath(args.work)
        self.prefix = os.path.join(self.work, 'prefix')
        self.drive_c = os.path.join(self.prefix, 'drive_c')
        self.env = prefix_environment(self.work, self.prefix)

    def host_path(self, windows_path):
        """The host path of a path on drive C:."""
        assert windows_path[:3].upper() == 'C:\\', windows_path
        return os.path.join(self.drive_c, *windows_path[3:].split('\\'))

    def run(self, argv, debug='-all', timeout=RUN_TIMEOUT, native_first=()):
        """Runs argv; `native_first` names DLLs that Wine then looks for as
        files along the search path before its own built-in copy, the way
        Windows treats a DLL that is not a known one."""
        env = dict(self.env, WINEDEBUG=debug)
        if native_first:
            env['WINEDLLOVERRIDES'] += ';' + ','.join(
                os.path.splitext(name)[0] for name in native_first) + '=n,b'
        return subprocess.run([self.wine] + argv, env=env,
                              stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def server(self, *flags):
        subprocess.run([self.wineserver] + list(flags), env=self.env,
                       check=False, timeout=120)


class Sleeper:
    """A sleeper started from a chosen path, ended when the block ends."""

    def __init__(self, wine, windows_path, *options):
        self.proc = subprocess.Popen(
            [wine.wine, windows_path] + list(options), env=wine.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        line = [b'']
        reader = threading.Thread(
            target=lambda: line.__setitem__(0, self.proc.stdout.readline()))
        reader.start()
        reader.join(READY_TIMEOUT)
        if line[0].strip() != b'ready':
            self.end()
            raise Failure(f'{windows_path} {options} did not come up '
                          f'(exit code {self.proc.returncode})')

    def end(self):
        # Closing its input is the sleeper's signal to exit on its own.
        with contextlib.suppress(OSError):
            self.proc.stdin.close()
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.end()


class Case:
    """One folder under C:\\cases holding a copy of Velmora.exe."""

    def __init__(self, wine, args, folder):
        self.wine = wine
        self.args = args
        self.dir = f'C:\\cases\\{folder}'
        self.exe = self.dir + '\\Velmora.exe'
        host = wine.host_path(self.dir)
        shutil.rmtree(host, ignore_errors=True)
        os.makedirs(host)
        shutil.copyfile(args.exe, wine.host_path(self.exe))
        self.ini = os.path.join(host, 'Velmora.ini')

    def write_ini(self, data):
        with open(self.ini, 'wb') as f:
            f.write(data)

    def install_program(self, windows_path):
        """Copies the sleeper to `windows_path`, ready to be started."""
        host = self.wine.host_path(windows_path)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        shutil.copyfile(self.args.sleeper, host)
        return windows_path

    def run(self, *arguments, native_first=()):
        """Runs Velmora once; returns its power request or NO_REQUEST."""
        result = self.wine.run([self.exe] + list(arguments),
                               debug='-all,trace+win,fixme+powrprof',
                               native_first=native_first)
        trace = result.stderr.decode('utf-8', 'replace')
        where = f'{self.exe} {" ".join(arguments)}'.strip()
        # A run of Velmora is never repeated, whatever ended it.
        if result.returncode != 0:
            raise Failure(
                f'{where}: {exit_status(result.returncode)}\n{trace}')
        if result.stdout:
            raise Failure(f'{where}: wrote {result.stdout!r}')
        windows = [l for l in trace.splitlines() if WINDOW_RE.search(l)]
        if windows:
            raise Failure(f'{where}: created a window:\n' + '\n'.join(windows))
        requests = [tuple(int(v) for v in m.groups())
                    for m in REQUEST_RE.finditer(trace)]
        if len(requests) > 1:
            raise Failure(f'{where}: {len(requests)} power requests')
        return requests[0] if requests else NO_REQUEST


def expect(what, got, wanted):
    if got != wanted:
        raise Failure(f'{what}: got {describe(got)}, expected {describe(wanted)}')
    print(f'ok: {what}: {describe(got)}')


def describe(request):
    return 'no request' if request is None else 'SetSuspendState%r' % (request,)


def exit_status(returncode):
    """How a run of Wine ended, in words. A negative code is the signal that
    ended the wine process itself: Wine turns a Windows program's own crash
    into an exit code, so a signal means that Wine itself died (crashed, or
    was killed)."""
    if returncode >= 0:
        return f'exit code {returncode}'
    try:
        name = signal.Signals(-returncode).name
    except ValueError:
        name = f'signal {-returncode}'
    return f'killed by {name}: Wine itself died'


# --- Cases ------------------------------------------------------------------

def case_no_configuration(wine, args):
    case = Case(wine, args, 'no_configuration')
    expect('no Velmora.ini', case.run(), SLEEP)


def case_command_line(wine, args):
    case = Case(wine, args, 'command_line')
    table = [
        ('-h', ['-h'], HIBERNATE),
        ('-hibernate in capitals', ['-HIBERNATE'], HIBERNATE),
        ('-h among other arguments', ['x', '-h', 'y'], HIBERNATE),
        ('slash form', ['/h'], SLEEP),
        ('-h glued to a letter', ['-hx'], SLEEP),
    ]
    for name, arguments, wanted in table:
        expect(name, case.run(*arguments), wanted)
    # Only the arguments are searched: the program's own path is skipped
    # whether or not the start-up quoted it.
    for folder in ('tools -h', 'tools-h'):
        tools = Case(wine, args, folder)
        expect(f'folder "{folder}", no arguments', tools.run(), SLEEP)
        expect(f'folder "{folder}", with -h', tools.run('-h'), HIBERNATE)


def case_listed_program_running(wine, args):
    case = Case(wine, args, 'listed_program_running')
    case.write_ini(b'; programs that keep the machine awake\r\n'
                   b'[filters]\r\nPLAYER.exe\r\nregexp:^c:\\\\games\\\\\r\n')
    player = case.install_program('C:\\Apps\\Player\\player.exe')
    game = case.install_program('C:\\Games\\Chess\\chess.exe')
    other = case.install_program('C:\\Apps\\Other\\other.exe')
    expect('no listed program running', case.run('-h'), HIBERNATE)
    with Sleeper(wine, other):
        expect('an unlisted program running', case.run(), SLEEP)
    with Sleeper(wine, player):
        expect('wildcard filter, its program running', case.run('-h'),
               NO_REQUEST)
    with Sleeper(wine, game):
        expect('regexp filter, its program running', case.run(), NO_REQUEST)
    expect('the programs ended again', case.run(), SLEEP)


def case_own_process(wine, args):
    # Velmora lists itself like any other process.
    case = Case(wine, args, 'own_process')
    case.write_ini(b'[filters]\r\n\\cases\\own_process\\velmora.exe\r\n')
    expect('a filter matching Velmora itself', case.run(), NO_REQUEST)


def case_configuration_held_open(wine, args):
    # A Velmora.ini that is there but cannot be read may list a program that
    # runs now: no request. Only one that is not there means no filters.
    case = Case(wine, args, 'held_open')
    case.write_ini(b'[filters]\r\nno-such-program\r\n')
    holder = case.install_program('C:\\Apps\\Editor\\editor.exe')
    expect('nothing listed is running', case.run(), SLEEP)
    with Sleeper(wine, holder, '--hold', case.dir + '\\Velmora.ini'):
        expect('the same file held open without sharing', case.run(),
               NO_REQUEST)
    expect('the file let go again', case.run(), SLEEP)


def case_configuration_folder(wine, args):
    case = Case(wine, args, 'config_folder')
    os.mkdir(case.ini)
    try:
        expect('a folder named Velmora.ini', case.run(), NO_REQUEST)
    finally:
        os.rmdir(case.ini)
    expect('nothing of that name', case.run(), SLEEP)


def case_encodings(wine, args):
    # A filter outside ASCII only matches when the file is decoded right.
    case = Case(wine, args, 'encodings')
    program = case.install_program('C:\\Apps\\Café\\player.exe')
    text = '[filters]\r\ncafé\\player\r\n'
    table = [
        ('UTF-16 LE with its mark', b'\xff\xfe' + text.encode('utf-16-le')),
        ('UTF-16 BE with its mark', b'\xfe\xff' + text.encode('utf-16-be')),
        ('UTF-8 with its mark', b'\xef\xbb\xbf' + text.encode('utf-8')),
        # No mark: the ANSI code page, 1252 for Wine in an English or C
        # locale.
        ('ANSI, code page 1252', text.encode('cp1252')),
    ]
    with Sleeper(wine, program):
        for name, data in table:
            case.write_ini(data)
            expect(name, case.run(), NO_REQUEST)
    case.write_ini(table[0][1])
    expect('UTF-16 LE, the program not running', case.run(), SLEEP)


def case_size_limits(wine, args):
    case = Case(wine, args, 'size_limits')
    head = b'[filters]\r\n*\r\n'
    limit = 16_777_215
    table = [
        ('largest accepted size', limit, NO_REQUEST),
        ('one byte over the limit', limit + 1, SLEEP),
        # Its low 32 bits alone would make it look like a 15-byte file.
        ('4 GiB and 15 bytes (sparse)', 2**32 + len(head), SLEEP),
    ]
    for name, size, wanted in table:
        with open(case.ini, 'wb') as f:
            f.write(head)
            f.truncate(size)
        try:
            expect(name, case.run(), wanted)
        finally:
            os.remove(case.ini)


def case_shipped_example(wine, args):
    case = Case(wine, args, 'shipped_example')
    with open(args.example_ini, 'rb') as f:
        case.write_ini(f.read())
    expect('the example Velmora.ini as shipped', case.run(), SLEEP)


def case_window_detector(wine, args):
    # The no-window check of every run must be able to fail: a program that
    # does create a window is seen by it.
    case = Case(wine, args, 'window_detector')
    program = case.install_program(case.dir + '\\windowed.exe')
    result = wine.run([program, '--window', '--lifetime', '0'],
                      debug='-all,trace+win')
    trace = result.stderr.decode('utf-8', 'replace')
    if result.returncode != 0 or not WINDOW_RE.search(trace):
        raise Failure('a window went unnoticed:\n' + trace)
    print('ok: a program that creates a window is noticed')


# The DLLs Velmora takes from the system folder by its full path. Microsoft
# documents neither as a known DLL on every Windows, and for a DLL that is
# not one a bare name finds a copy in the program's own folder first.
SYSTEM_FOLDER_DLLS = ('powrprof.dll', 'shlwapi.dll')


def planted_markers(folder):
    """The markers the planted DLLs left in `folder`, sorted."""
    return sorted(f for f in os.listdir(folder)
                  if f.lower().endswith('.marker'))


PLANT_PROVEN = 'proven'
PLANT_NOT_PICKED_UP = 'not picked up'
WINE_CRASHED = 'Wine crashed'


def judge_plant(returncode, markers):
    """What one run of the loader, which loads every DLL of
    SYSTEM_FOLDER_DLLS by its bare name, shows. The markers prove the
    plant: each planted DLL leaves one as it is loaded, so the DllMain
    marker of each, and no other, is the proof however the loader then
    ended (32-bit Wine has died by a signal after loading both). Without
    them, a loader killed by a signal is a crash of Wine, which shows
    nothing either way; one that ended by itself shows that a bare name
    does not find the planted copy, and the case would prove nothing."""
    wanted = sorted(f'{name}.dllmain.marker' for name in SYSTEM_FOLDER_DLLS)
    # A marker takes the DLL's name as the loader spelled it, and Windows
    # file names ignore case.
    if sorted(m.lower() for m in markers) == wanted:
        return PLANT_PROVEN
    return WINE_CRASHED if returncode < 0 else PLANT_NOT_PICKED_UP


def prove_plant(run_loader, folder):
    """Runs the loader (run_loader() gives its exit code) until the markers
    it leaves in `folder` prove the plant; raises Failure when they cannot.
    A crash of Wine before the proof is run again once, and said so: the
    loader is a program of the test's own, and a second crash ends the case
    as a crash of Wine. The markers are removed after each run."""
    for attempt in (1, 2):
        returncode = run_loader()
        markers = planted_markers(folder)
        for marker in markers:
            os.remove(os.path.join(folder, marker))
        verdict = judge_plant(returncode, markers)
        what = f'{exit_status(returncode)}, markers {markers}'
        if verdict == PLANT_PROVEN:
            if returncode != 0:
                print(f'note: the loader ended with {what}; the markers prove '
                      f'the plant')
            return
        if verdict == PLANT_NOT_PICKED_UP:
            raise Failure(f'the planted DLLs were not picked up by a bare '
                          f'name ({what})')
        if attempt == 1:
            print(f'retrying once: Wine crashed running the loader ({what}); '
                  f'a crash of Wine, not a finding about Velmora')
    raise Failure(f'Wine crashed running the loader twice ({what}): the '
                  f'plant could not be shown; a crash of Wine, not a finding '
                  f'about Velmora')


def case_planted_dlls(wine, args):
    # Anyone who can write into the program's folder can drop a DLL there
    # under a system DLL's name; Velmora must neither load it nor call it.
    case = Case(wine, args, 'planted_dlls')
    host = wine.host_path(case.dir)
    for name in SYSTEM_FOLDER_DLLS:
        shutil.copyfile(args.planted_dll, os.path.join(host, name))

    def markers():
        return planted_markers(host)

    # The plant is live: a program that loads these DLLs by name from the
    # same folder gets the planted copies.
    loader = case.install_program(case.dir + '\\loader.exe')
    argv = [loader, '--lifetime', '0']
    for name in SYSTEM_FOLDER_DLLS:
        argv += ['--load', name]
    prove_plant(lambda: wine.run(argv, native_first=SYSTEM_FOLDER_DLLS)
                .returncode, host)
    print(f'ok: loading by a bare name finds the planted {SYSTEM_FOLDER_DLLS}')

    for arguments, wanted in (([], SLEEP), (['-h'], HIBERNATE)):
        what = f'planted DLLs, arguments {arguments}'
        request = case.run(*arguments, native_first=SYSTEM_FOLDER_DLLS)
        if markers():
            raise Failure(f'{what}: the planted DLLs ran: {markers()}; '
                          f'Wine saw {describe(request)}')
        print(f'ok: {what}: no planted DLL loaded')
        expect(what, request, wanted)

    check = case.dir + '\\velmora-check.exe'
    shutil.copyfile(args.check, wine.host_path(check))
    result = wine.run([check], native_first=SYSTEM_FOLDER_DLLS)
    if result.returncode != 0 or not result.stdout:
        raise Failure(f'velmora-check.exe beside the planted DLLs: '
                      f'{exit_status(result.returncode)}, output '
                      f'{result.stdout!r}')
    if markers():
        raise Failure(f'velmora-check.exe: the planted DLLs ran: {markers()}')
    print('ok: velmora-check.exe: no planted DLL loaded')


CASES = {name[len('case_'):]: fn for name, fn in globals().items()
         if name.startswith('case_')}


# --- Fixture ----------------------------------------------------------------

def setup(wine, args):
    cleanup(wine, args)
    os.makedirs(wine.work)
    started = time.monotonic()
    boot = wine.run(['wineboot', '--init'], timeout=300)
    if boot.returncode != 0:
        raise Failure('wineboot failed:\n' + boot.stderr.decode('utf-8', 'replace'))
    reg = wine.run(['reg', 'add', 'HKCU\\Software\\Wine\\Drivers', '/v',
                    'Graphics', '/d', 'null', '/f'])
    if reg.returncode != 0:
        raise Failure('could not select the null graphics driver')
    # Start over so that the desktop comes up with that driver.
    wine.server('-k')
    wine.server('-w')
    start_keeper(wine, args.sleeper)
    print(f'Wine prefix ready in {wine.prefix} '
          f'({time.monotonic() - started:.1f} s)')


def start_keeper(wine, sleeper):
    """Starts the keeper, the first process of a fresh Wine server. The
    system processes that server starts (services, the device host and
    their kin) write to the output of the process they came up for: the
    keeper's log, never a case's output, where a crash of one of them would
    pass for the program's own."""
    keeper = wine.host_path('C:\\keeper\\keeper.exe')
    os.makedirs(os.path.dirname(keeper), exist_ok=True)
    shutil.copyfile(sleeper, keeper)
    log = open(os.path.join(wine.work, 'keeper.log'), 'wb')
    proc = subprocess.Popen(
        [wine.wine, 'C:\\keeper\\keeper.exe', '--window', '--ignore-input',
         '--lifetime', '1800'],
        env=wine.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
        start_new_session=True)
    with open(os.path.join(wine.work, 'keeper.pid'), 'w') as f:
        f.write(str(proc.pid))
    deadline = time.monotonic() + READY_TIMEOUT
    while time.monotonic() < deadline:
        with open(log.name, 'rb') as f:
            if b'ready' in f.read():
                break
        if proc.poll() is not None:
            raise Failure(f'the keeper ended with {proc.returncode}')
        time.sleep(0.2)
    else:
        raise Failure('the keeper did not come up')


def prefix_processes(prefix):
    """Host process ids of everything still running in `prefix`."""
    marker = b'WINEPREFIX=' + os.fsencode(prefix) + b'\0'
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        with contextlib.suppress(OSError):
            with open(f'/proc/{entry}/environ', 'rb') as f:
                if marker in f.read() + b'\0':
                    found.append(int(entry))
    return found


def cleanup(wine, args):
    if os.path.isdir(wine.prefix):
        wine.server('-k')
        wine.server('-w')
        left = prefix_processes(wine.prefix)
        if left:
            for pid in left:
                with contextlib.suppress(OSError):
                    os.kill(pid, signal.SIGKILL)
            raise Failure(f'processes outlived the Wine server: {left}')
    pid_file = os.path.join(wine.work, 'keeper.pid')
    if os.path.exists(pid_file):
        with open(pid_file) as f:
            pid = int(f.read())
        # Only if that process is still our keeper, not a reused number.
        with contextlib.suppress(OSError):
            with open(f'/proc/{pid}/cmdline', 'rb') as f:
                if b'keeper.exe' in f.read():
                    os.kill(pid, signal.SIGKILL)
    shutil.rmtree(wine.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--wine', required=True)
    parser.add_argument('--wineserver', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--exe')
    parser.add_argument('--sleeper')
    parser.add_argument('--example-ini')
    parser.add_argument('--check', help='velmora-check.exe, for the planted '
                        'DLLs case')
    parser.add_argument('--planted-dll', help='the planted DLL '
                        '(tests/windows/planted_dll.c)')
    parser.add_argument('action', choices=['setup', 'cleanup', 'case',
                                           'program'])
    parser.add_argument('name', nargs='?',
                        help=f'a case ({", ".join(sorted(CASES))}) or a '
                        'program')
    args = parser.parse_args()
    wine = Wine(args)
    try:
        if args.action == 'setup':
            setup(wine, args)
        elif args.action == 'cleanup':
            cleanup(wine, args)
        else:
            if not os.path.isdir(wine.prefix):
                raise Failure(f'no Wine prefix in {wine.prefix}: run setup')
            if args.action == 'program':
                result = wine.run([args.name], debug='-all', timeout=600)
                sys.stdout.buffer.write(result.stdout)
                sys.stdout.buffer.write(result.stderr)
                return result.returncode
            if args.name not in CASES:
                parser.error(f'unknown case {args.name!r}')
            CASES[args.name](wine, args)
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f'FAILED: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
