#!/usr/bin/env python3
"""Installs, repairs, upgrades and uninstalls the Windows Installer package
silently under Wine's msiexec, in a Wine prefix of its own, and shows what
its custom actions do with the task and the folder.

    msi_wine_test.py --wine WINE64 --wineserver WINESERVER --work DIR
                     --zip Velmora-VERSION-win32.zip --version VERSION
                     --previous-version OLDER --setup-dll velmora-setup.dll

The packages are made here, with dist/windows/make_msi.py, from the 32-bit
release zip, as the release makes them, but for one thing: wine64 runs no
32-bit code, and the shipped package's 32-bit velmora-setup.dll would never
start (msiexec waits for it for ever), so the Binary table carries the
64-bit build of the same source (--setup-dll). Windows Installer runs a DLL
custom action in a server of the DLL's own kind, so the 32-bit package is
installed as it is otherwise. The shipped package with its 32-bit DLL runs
under 32-bit Wine in the system-test guest (tests/system/test_windows.py).

Every run writes a verbose log (/l*v); the custom actions' lines in it
("Velmora: ...") are printed and checked. The steps:

 1. install the older version with HIBERNATE=1: the zip's files but for the
    task XML files, "Apps & features", the choices remembered, the task
    registered through the Task Scheduler's COM interface with the folder
    really used and -h;
 2. the task deleted by hand, then a repair (REINSTALL=ALL, which msiexec
    /fa sets on Windows; Wine's /f does not take a package): the task is
    registered again, with -h remembered;
 3. a repair with the task there: left as it is;
 4. an older definition in place of the task and Velmora.ini edited, then
    the upgrade to this version: the edited file kept, the task brought to
    this version's definition, -h kept;
 5. a repair with HIBERNATE=0: the task registered again without -h;
 6. uninstall: the task, the programs and the remembered choices go,
    Velmora.ini stays;
 7. NOTASK=1: no task, and a repair makes none;
 8. the Task Scheduler refusing the task: the installation fails with the
    Task Scheduler's words in the log, and rolls back;
 9. an INSTALLDIR whose parent everyone may rename, and 10. one everyone
    may write to: refused, with who and how in the log. Wine's msiexec does not
    apply the package's lock on the folder (MsiLockPermissionsEx), so the
    writable folder stays writable, and the check refuses it; on Windows
    the lock makes it safe first.

What Wine's Task Scheduler keeps of a definition is printed, not taken for
Windows': its XML reader skips the triggers, the principal and the actions'
commands (tasks/Velmora keeps the description and the settings).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

from wine_e2e import prefix_environment

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'dist', 'windows'))
import make_msi  # noqa: E402

FOLDER = 'C:\\Program Files (x86)\\Velmora'
ARP = ('HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion'
       '\\Uninstall')
REMEMBERED = 'HKLM\\Software\\Wow6432Node\\Velmora'
TASK_FILE = 'C:\\windows\\system32\\tasks\\Velmora'
NOT_INSTALLED = ('Velmora.xml', 'Velmora-system.xml')
DESCRIPTION = ('Puts the computer to sleep when it is idle, unless a program '
               'listed in Velmora.ini is running.')
TIMEOUT = 300

# A task as an older version registered it: the idle trigger alone, and a
# description and priority of its own, to tell it from this version's.
OLDER_TASK = '''<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo><Description>An older definition</Description></RegistrationInfo>
  <Triggers><IdleTrigger><Enabled>true</Enabled></IdleTrigger></Triggers>
  <Principals><Principal id="Author"><UserId>S-1-5-18</UserId></Principal></Principals>
  <Settings><Priority>5</Priority><RunOnlyIfIdle>true</RunOnlyIfIdle></Settings>
  <Actions Context="Author"><Exec><Command>"C:\\Program Files (x86)\\Velmora\\Velmora.exe"</Command><Arguments>-h</Arguments></Exec></Actions>
</Task>
'''


class Failure(Exception):
    pass


class Wine:
    def __init__(self, args):
        self.wine, self.wineserver = args.wine, args.wineserver
        self.work = os.path.abspath(args.work)
        self.prefix = os.path.join(self.work, 'prefix')
        self.env = prefix_environment(self.work, self.prefix)
        self.logs = 0

    def host_path(self, windows_path):
        assert windows_path[:3].upper() == 'C:\\', windows_path
        return os.path.join(self.prefix, 'drive_c',
                            *windows_path[3:].split('\\'))

    def windows_path(self, host_path):
        return 'Z:' + host_path.replace('/', '\\')

    def run(self, argv):
        return subprocess.run([self.wine] + argv, env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)

    def start_scheduler(self):
        """Starts Wine's Task Scheduler service before msiexec does: Wine's
        msiexec holds the service database while it installs, and a service
        started from inside it fails (ERROR_SERVICE_DATABASE_LOCKED). On
        Windows the service always runs."""
        subprocess.run([self.wineserver, '-w'], env=self.env, check=False,
                       timeout=TIMEOUT)
        result = self.run(['net', 'start', 'Schedule'])
        if b'started' not in result.stdout and \
                b'already running' not in result.stdout:
            raise Failure(f'the Task Scheduler did not start: '
                          f'{result.stdout!r}')

    def msiexec(self, *argv):
        """Runs msiexec silently with a verbose log; (its exit code, the
        custom actions' lines of the log)."""
        self.start_scheduler()
        self.logs += 1
        log = os.path.join(self.work, f'msiexec-{self.logs}.log')
        result = self.run(['msiexec'] + list(argv) +
                          ['/qn', '/l*v', self.windows_path(log)])
        with open(log, 'rb') as f:
            text = f.read().decode('utf-8', 'replace')
        lines = [line.strip() for line in text.splitlines()
                 if re.match(r'\s*(Velmora[: ]|The Task Scheduler refused)',
                             line)]
        for line in lines:
            print(f'     | {line}')
        return result.returncode, lines

    def reg_values(self, key):
        """{name: value} of a registry key, {} when it is missing."""
        result = self.run(['reg', 'query', key])
        values = {}
        for line in result.stdout.decode('utf-8', 'replace').splitlines():
            match = re.match(r'\s+(\S+)\s+REG_\w+\s*(.*?)\s*$', line)
            if match and result.returncode == 0:
                values[match.group(1)] = match.group(2)
        return values

    def reg_subkeys(self, key):
        """The names of the subkeys of a registry key (reg prints them
        with the root's long name)."""
        result = self.run(['reg', 'query', key])
        tail = key.split('\\', 1)[1].lower() + '\\'
        found = []
        for line in result.stdout.decode('utf-8', 'replace').splitlines():
            line = line.strip()
            at = line.lower().find(tail)
            if line.startswith('HKEY_') and at > 0:
                found.append(line[at + len(tail):])
        return found

    def task(self):
        """The task file Wine's Task Scheduler keeps; None when none."""
        path = self.host_path(TASK_FILE)
        if not os.path.lexists(path):
            return None
        with open(path, 'rb') as f:
            data = f.read()
        return data.decode('utf-16' if data[:2] == b'\xff\xfe' else
                           'utf-8-sig', 'replace')


def msi_property(msi, name):
    out = subprocess.run(['msiinfo', 'export', msi, 'Property'], check=True,
                         capture_output=True, text=True).stdout
    return re.search(rf'^{name}\t(\S+)', out, re.MULTILINE).group(1)


def element(xml, name):
    match = re.search(rf'<{name}>(.*?)</{name}>', xml or '', re.DOTALL)
    return match.group(1) if match else None


class Run:
    def __init__(self, wine, zip_path):
        self.wine = wine
        with zipfile.ZipFile(zip_path) as z:
            self.packed = {name: z.read(name) for name in z.namelist()
                           if name not in NOT_INSTALLED}
        self.problems = []

    def expect(self, what, ok):
        print(f'{"ok  " if ok else "FAIL"} {what}')
        if not ok:
            self.problems.append(what)

    def installed(self, folder=FOLDER):
        folder = self.wine.host_path(folder)
        found = {}
        names = os.listdir(folder) if os.path.isdir(folder) else []
        for name in sorted(names):
            with open(os.path.join(folder, name), 'rb') as f:
                found[name] = f.read()
        return found

    def expect_files(self, what, ini):
        found = self.installed()
        wanted = dict(self.packed, **{'Velmora.ini': ini})
        self.expect(f'{what}: the files of the zip but its task XML files in '
                    f'{FOLDER}' + (', Velmora.ini as edited' if ini !=
                                   self.packed['Velmora.ini'] else ''),
                    found == wanted)
        if found != wanted:
            print(f'     found {sorted(found)}; differing: '
                  f'{sorted(n for n in wanted if found.get(n) != wanted[n])}')

    def listed(self):
        return [k for k in self.wine.reg_subkeys(ARP) if k.startswith('{')]

    def expect_listed(self, what, code, version):
        values = self.wine.reg_values(f'{ARP}\\{code}')
        self.expect(f'{what}: "Apps & features" lists only {code}',
                    self.listed() == [code])
        self.expect(f'{what}: listed as Velmora {version} by The Velmora '
                    'developers, installed in the folder',
                    (values.get('DisplayName'), values.get('DisplayVersion'),
                     values.get('Publisher'), values.get('InstallLocation')) ==
                    ('Velmora', version, 'The Velmora developers',
                     FOLDER + '\\'))

    def expect_remembered(self, what, wanted):
        found = self.wine.reg_values(REMEMBERED)
        self.expect(f'{what}: {REMEMBERED} holds {wanted}', found == wanted)
        if found != wanted:
            print(f'     found {found}')

    def expect_line(self, what, lines, text):
        self.expect(f'{what}: the log says "{text}"',
                    any(text in line for line in lines))

    def expect_task(self, what):
        """The task as Wine's Task Scheduler keeps it: this version's
        description and settings."""
        xml = self.wine.task()
        self.expect(f'{what}: the task is registered with this version\'s '
                    'description and settings (idle condition, battery, '
                    'IgnoreNew, priority 7)',
                    xml is not None and
                    element(xml, 'Description') == DESCRIPTION and
                    element(xml, 'RunOnlyIfIdle') == 'true' and
                    element(xml, 'DisallowStartIfOnBatteries') == 'false' and
                    element(xml, 'StopIfGoingOnBatteries') == 'false' and
                    element(xml, 'MultipleInstancesPolicy') == 'IgnoreNew' and
                    element(xml, 'Priority') == '7')


def registered(hibernate, verb='registered'):
    return (f'{verb} the task \\Velmora: "{FOLDER}\\Velmora.exe"'
            f'{" -h" if hibernate else ""} as SYSTEM when the computer goes '
            'idle, and every 10 minutes while it stays idle')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--wine', required=True)
    parser.add_argument('--wineserver', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--zip', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--previous-version', required=True)
    parser.add_argument('--setup-dll', required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.zip):
        print(f'FAIL: no {args.zip}: build and test the win32 preset first '
              '(its windows.msi_package test leaves the release zip there)')
        return 1

    wine = Wine(args)
    if os.path.isdir(wine.prefix):
        subprocess.run([wine.wineserver, '-k'], env=wine.env, check=False)
    shutil.rmtree(wine.work, ignore_errors=True)
    os.makedirs(wine.work)
    try:
        boot = wine.run(['wineboot', '--init'])
        if boot.returncode != 0:
            raise Failure('wineboot failed')
        new = os.path.join(wine.work, 'new.msi')
        old = os.path.join(wine.work, 'old.msi')
        make_msi.make_msi(args.zip, args.version, new, args.setup_dll)
        make_msi.make_msi(args.zip, args.previous_version, old,
                          args.setup_dll)
        return steps(wine, Run(wine, args.zip), new, old, args)
    except (Failure, subprocess.TimeoutExpired, make_msi.MsiError) as error:
        print(f'FAIL: {error}')
        return 1
    finally:
        subprocess.run([wine.wineserver, '-k'], env=wine.env, check=False)
        subprocess.run([wine.wineserver, '-w'], env=wine.env, check=False)


def steps(wine, run, new_msi, old_msi, args):
    new, old = wine.windows_path(new_msi), wine.windows_path(old_msi)
    new_code = msi_property(new_msi, 'ProductCode')
    old_code = msi_property(old_msi, 'ProductCode')
    shipped = run.packed['Velmora.ini']
    edited = b'[filters]\r\nC:\\Apps\\Player\\player.exe\r\n'
    remembered = {'InstallDir': FOLDER + '\\', 'Hibernate': '1',
                  'NoTask': '0'}

    print(f'--- 1. install {args.previous_version} with HIBERNATE=1')
    rc, lines = wine.msiexec('/i', old, 'HIBERNATE=1')
    run.expect('installed: msiexec exits with 0', rc == 0)
    run.expect_files('installed', shipped)
    run.expect_listed('installed', old_code, args.previous_version)
    run.expect_remembered('installed: the folder and the choices remembered, '
                          'the copy for a rollback forgotten', remembered)
    run.expect_line('installed', lines, 'only administrators and SYSTEM can '
                    f'change {FOLDER}, its files and the folders above it')
    run.expect_line('installed', lines, registered(True))
    run.expect_task('installed')
    print('     (what Wine\'s Task Scheduler kept; it drops the triggers, '
          'the principal and the command:)')
    print('\n'.join('     > ' + l for l in (wine.task() or '').splitlines()))

    print('--- 2. the task deleted by hand, then a repair')
    wine.run(['schtasks', '/Delete', '/TN', 'Velmora', '/F'])
    run.expect('Wine\'s schtasks deleted the task', wine.task() is None)
    rc, lines = wine.msiexec('/i', old, 'REINSTALL=ALL', 'REINSTALLMODE=omus')
    run.expect('repaired: msiexec exits with 0', rc == 0)
    run.expect_line('repaired', lines, registered(True))
    run.expect_task('repaired')

    print('--- 3. a repair with the task there')
    rc, lines = wine.msiexec('/i', old, 'REINSTALL=ALL', 'REINSTALLMODE=omus')
    run.expect('repaired again: msiexec exits with 0', rc == 0)
    run.expect_line('repaired again', lines,
                    'the task \\Velmora is there, and left as it is')

    print(f'--- 4. an older definition, Velmora.ini edited, upgrade to '
          f'{args.version}')
    older = os.path.join(wine.work, 'older.xml')
    with open(older, 'wb') as f:
        f.write(b'\xff\xfe' + OLDER_TASK.replace('\n', '\r\n').encode(
            'utf-16-le'))
    wine.run(['schtasks', '/Create', '/TN', 'Velmora', '/XML',
              wine.windows_path(older), '/F'])
    run.expect('the older definition is in place',
               element(wine.task(), 'Description') == 'An older definition')
    with open(os.path.join(wine.host_path(FOLDER), 'Velmora.ini'), 'wb') as f:
        f.write(edited)
    rc, lines = wine.msiexec('/i', new)
    run.expect('upgraded: msiexec exits with 0', rc == 0)
    run.expect_files('upgraded', edited)
    run.expect_listed('upgraded', new_code, args.version)
    # Windows tells the older version's removal that an upgrade runs it
    # (UPGRADINGPRODUCTCODE), and it leaves the task; Wine's
    # RemoveExistingProducts does not, so the older version deletes it here
    # and the newer registers it anew. Either way it ends as this version's,
    # with -h kept.
    run.expect('upgraded: the log says the task was registered or replaced, '
               'with -h', any(registered(True, verb) in line for line in lines
                              for verb in ('registered', 'replaced')))
    run.expect_task('upgraded: the older definition replaced')
    run.expect_remembered('upgraded: the choices kept', remembered)

    print('--- 5. a repair with HIBERNATE=0: how a fleet changes its mind')
    rc, lines = wine.msiexec('/i', new, 'REINSTALL=ALL', 'REINSTALLMODE=omus',
                             'HIBERNATE=0')
    run.expect('repaired with HIBERNATE=0: msiexec exits with 0', rc == 0)
    run.expect_line('repaired with HIBERNATE=0', lines,
                    registered(False, 'replaced'))
    run.expect_remembered('repaired with HIBERNATE=0: remembered',
                          dict(remembered, Hibernate='0'))

    print('--- 6. uninstall')
    rc, lines = wine.msiexec('/x', new_code)
    run.expect('uninstalled: msiexec exits with 0', rc == 0)
    run.expect('uninstalled: only the edited Velmora.ini is left',
               run.installed() == {'Velmora.ini': edited})
    run.expect('uninstalled: no longer in "Apps & features"',
               run.listed() == [])
    run.expect_line('uninstalled', lines, 'deleted the task \\Velmora')
    run.expect('uninstalled: the task is gone', wine.task() is None)
    run.expect_remembered('uninstalled: nothing remembered', {})

    print('--- 7. NOTASK=1, then a repair, then uninstall')
    rc, lines = wine.msiexec('/i', new, 'NOTASK=1')
    run.expect('installed with NOTASK=1: msiexec exits with 0', rc == 0)
    run.expect_line('NOTASK=1', lines, 'NOTASK=1: the package makes no task')
    run.expect('NOTASK=1: no task', wine.task() is None)
    run.expect_remembered('NOTASK=1: remembered',
                          {'InstallDir': FOLDER + '\\', 'NoTask': '1'})
    rc, lines = wine.msiexec('/i', new, 'REINSTALL=ALL', 'REINSTALLMODE=omus')
    run.expect_line('repaired with NOTASK=1 remembered', lines,
                    'NOTASK=1: the package makes no task')
    run.expect('repaired with NOTASK=1 remembered: still no task',
               wine.task() is None)
    rc, lines = wine.msiexec('/x', new_code)
    run.expect('uninstalled again: msiexec exits with 0', rc == 0)

    print('--- 8. the Task Scheduler refuses the task')
    # A task file Wine can neither read nor write: a link to nowhere.
    link = wine.host_path(TASK_FILE)
    os.symlink('/nonexistent/velmora-task', link)
    rc, lines = wine.msiexec('/i', new)
    run.expect('refused: msiexec fails', rc != 0)
    run.expect('refused: the log names the Task Scheduler\'s error, with its '
               'code', any(re.search(r'the Task Scheduler refused the task '
                                     r'\\Velmora: .+ \(0x[0-9A-F]{8}\)', l)
                           for l in lines))
    run.expect('refused: rolled back, no program left and nothing listed',
               'Velmora.exe' not in run.installed() and run.listed() == [])
    if os.path.lexists(link):
        os.remove(link)

    print('--- 9. INSTALLDIR under a folder everyone may rename')
    apps = wine.host_path('C:\\Apps')
    os.makedirs(apps)
    os.chmod(apps, 0o777)
    rc, lines = wine.msiexec('/i', new, 'INSTALLDIR=C:\\Apps\\Velmora\\')
    run.expect('refused: msiexec fails', rc != 0)
    run.expect_line('refused', lines,
                    'C:\\Apps: Everyone (S-1-1-0) may rename or delete it')
    run.expect_line('refused', lines,
                    'Velmora cannot be installed in C:\\Apps\\Velmora')
    run.expect('refused: rolled back, no program left and nothing listed',
               'Velmora.exe' not in run.installed('C:\\Apps\\Velmora') and
               run.listed() == [])

    print('--- 10. INSTALLDIR everyone may write to (Wine leaves it so)')
    os.chmod(apps, 0o755)
    os.makedirs(os.path.join(apps, 'Velmora'), exist_ok=True)
    os.chmod(os.path.join(apps, 'Velmora'), 0o777)
    rc, lines = wine.msiexec('/i', new, 'INSTALLDIR=C:\\Apps\\Velmora\\')
    run.expect('refused: msiexec fails', rc != 0)
    run.expect_line('refused', lines,
                    'C:\\Apps\\Velmora: Everyone (S-1-1-0) may write to it')
    run.expect('refused: nothing listed', run.listed() == [])
    return 1 if run.problems else 0


if __name__ == '__main__':
    sys.exit(main())
