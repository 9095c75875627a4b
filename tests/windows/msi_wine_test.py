#!/usr/bin/env python3
"""Installs, upgrades and uninstalls the Windows Installer package silently
under Wine's msiexec, in a Wine prefix of its own.

    msi_wine_test.py --wine WINE64 --wineserver WINESERVER --work DIR
                     --msi Velmora.msi --previous-msi OLDER.msi --zip ZIP

1. The older package, with NOTASK=1: the files of the zip land in
   "C:\\Program Files (x86)\\Velmora" (a 32-bit package under 64-bit Wine),
   "Apps & features" lists the version and the publisher, and no task
   command runs.
2. Velmora.ini edited, then the package of this version, without options:
   the upgrade replaces the older product, keeps the edited Velmora.ini,
   and runs no task command of its own. (On Windows the older version's
   removal leaves the task too; Wine's runs its delete command, because
   Wine's RemoveExistingProducts does not set UPGRADINGPRODUCTCODE.)
3. Uninstall: the programs and the entries go, the edited Velmora.ini
   stays, and the task is deleted.
4. A first installation with HIBERNATE=1: Velmora.ini is still the edited
   one, and schtasks is run with the folder really used and -h.

Wine's 64-bit prefix has no 32-bit schtasks, so the commands the package
runs cannot start there: they are read from Wine's trace of msiexec (+msi)
and run again with Wine's 64-bit schtasks, which makes the task from the XML
file and deletes it, but does not implement /Change /TR (printed, not
checked: only Windows shows that step).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

from wine_e2e import prefix_environment

FOLDER = 'C:\\Program Files (x86)\\Velmora'
ARP = ('HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion'
       '\\Uninstall')
REMEMBERED = 'HKLM\\Software\\Wow6432Node\\Velmora'
SCHTASKS = 'C:\\windows\\system32\\schtasks.exe'
TIMEOUT = 300


class Failure(Exception):
    pass


class Wine:
    def __init__(self, args):
        self.wine, self.wineserver = args.wine, args.wineserver
        self.work = os.path.abspath(args.work)
        self.prefix = os.path.join(self.work, 'prefix')
        self.env = prefix_environment(self.work, self.prefix)

    def host_path(self, windows_path):
        assert windows_path[:3].upper() == 'C:\\', windows_path
        return os.path.join(self.prefix, 'drive_c',
                            *windows_path[3:].split('\\'))

    def run(self, argv, debug='-all'):
        return subprocess.run([self.wine] + argv,
                              env=dict(self.env, WINEDEBUG=debug),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)

    def msiexec(self, *argv):
        """Runs msiexec silently; the command lines of the programs the
        package ran, from Wine's trace."""
        result = self.run(['msiexec'] + list(argv) + ['/qn'], debug='+msi')
        trace = result.stderr.decode('utf-8', 'replace')
        if result.returncode != 0:
            raise Failure(f'msiexec {" ".join(argv)} exited with '
                          f'{result.returncode}')
        return [(unescape(exe), unescape(arg)) for exe, arg in re.findall(
            r'HANDLE_CustomType50 exe L"((?:[^"\\]|\\.)*)" '
            r'arg L"((?:[^"\\]|\\.)*)"', trace)]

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


def unescape(traced):
    """A string as Wine's trace quotes it (debugstr_w), unquoted."""
    return re.sub(r'\\(.)', r'\1', traced)


def split_command_line(line):
    """The arguments a Windows C runtime makes of a command line."""
    args, current, quoted, i, started = [], '', False, 0, False
    while i < len(line):
        c = line[i]
        if c == '\\':
            n = len(line[i:]) - len(line[i:].lstrip('\\'))
            if i + n < len(line) and line[i + n] == '"':
                current += '\\' * (n // 2)
                if n % 2:
                    current += '"'
                    i += n + 1
                    started = True
                    continue
                i += n
                continue
            current += '\\' * n
            i += n
            started = True
            continue
        if c == '"':
            quoted = not quoted
            started = True
        elif c in ' \t' and not quoted:
            if started:
                args.append(current)
            current, started = '', False
        else:
            current += c
            started = True
        i += 1
    if started:
        args.append(current)
    return args


def msi_property(msi, name):
    out = subprocess.run(['msiinfo', 'export', msi, 'Property'], check=True,
                         capture_output=True, text=True).stdout
    return re.search(rf'^{name}\t(\S+)', out, re.MULTILINE).group(1)


class Run:
    def __init__(self, wine, zip_path):
        self.wine = wine
        with zipfile.ZipFile(zip_path) as z:
            self.packed = {name: z.read(name) for name in z.namelist()}
        self.problems = []

    def expect(self, what, ok):
        print(f'{"ok  " if ok else "FAIL"} {what}')
        if not ok:
            self.problems.append(what)

    def installed(self):
        folder = self.wine.host_path(FOLDER)
        found = {}
        names = os.listdir(folder) if os.path.isdir(folder) else []
        for name in sorted(names):
            with open(os.path.join(folder, name), 'rb') as f:
                found[name] = f.read()
        return found

    def expect_files(self, what, ini):
        found = self.installed()
        wanted = dict(self.packed, **{'Velmora.ini': ini})
        self.expect(f'{what}: the files of the zip in {FOLDER}'
                    + (', Velmora.ini as edited' if ini != self.packed[
                        'Velmora.ini'] else ''),
                    found == wanted)
        if found != wanted:
            print(f'     found {sorted(found)}; differing: '
                  f'{sorted(n for n in wanted if found.get(n) != wanted[n])}')

    def expect_listed(self, what, code, version):
        listed = self.wine.reg_subkeys(ARP)
        values = self.wine.reg_values(f'{ARP}\\{code}')
        self.expect(f'{what}: "Apps & features" lists only {code}',
                    [k for k in listed if k.startswith('{')] == [code])
        self.expect(f'{what}: listed as Velmora {version} by The Velmora '
                    'developers, installed in the folder',
                    (values.get('DisplayName'), values.get('DisplayVersion'),
                     values.get('Publisher'), values.get('InstallLocation')) ==
                    ('Velmora', version, 'The Velmora developers',
                     FOLDER + '\\'))


def schtasks_runs(commands):
    return [arg for exe, arg in commands if exe.lower().endswith(
        '\\schtasks.exe')]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--wine', required=True)
    parser.add_argument('--wineserver', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--msi', required=True)
    parser.add_argument('--previous-msi', required=True)
    parser.add_argument('--zip', required=True)
    args = parser.parse_args()

    wine = Wine(args)
    if os.path.isdir(wine.prefix):
        subprocess.run([wine.wineserver, '-k'], env=wine.env, check=False)
    shutil.rmtree(wine.work, ignore_errors=True)
    os.makedirs(wine.work)
    try:
        boot = wine.run(['wineboot', '--init'])
        if boot.returncode != 0:
            raise Failure('wineboot failed')
        for name in ('msi', 'previous-msi'):
            shutil.copyfile(getattr(args, name.replace('-', '_')),
                            os.path.join(wine.work, f'{name}.msi'))
        new = 'Z:' + os.path.join(wine.work, 'msi.msi').replace('/', '\\')
        old = 'Z:' + os.path.join(wine.work, 'previous-msi.msi').replace(
            '/', '\\')
        new_code, new_version = (msi_property(args.msi, name) for name in
                                 ('ProductCode', 'ProductVersion'))
        old_code, old_version = (msi_property(args.previous_msi, name)
                                 for name in ('ProductCode', 'ProductVersion'))
        return steps(wine, Run(wine, args.zip), new, old, new_code, old_code,
                     new_version, old_version)
    except (Failure, subprocess.TimeoutExpired) as error:
        print(f'FAIL: {error}')
        return 1
    finally:
        subprocess.run([wine.wineserver, '-k'], env=wine.env, check=False)
        subprocess.run([wine.wineserver, '-w'], env=wine.env, check=False)


def steps(wine, run, new, old, new_code, old_code, new_version, old_version):
    shipped = run.packed['Velmora.ini']
    edited = b'[filters]\r\nC:\\Apps\\Player\\player.exe\r\n'

    print(f'--- 1. install {old_version} with NOTASK=1')
    commands = wine.msiexec('/i', old, 'NOTASK=1')
    run.expect_files('installed', shipped)
    run.expect_listed('installed', old_code, old_version)
    run.expect('the folder is remembered for upgrades',
               wine.reg_values(REMEMBERED).get('InstallDir') == FOLDER + '\\')
    run.expect('NOTASK=1: no task command', schtasks_runs(commands) == [])

    print(f'--- 2. Velmora.ini edited, upgrade to {new_version}')
    with open(os.path.join(wine.host_path(FOLDER), 'Velmora.ini'), 'wb') as f:
        f.write(edited)
    commands = wine.msiexec('/i', new)
    run.expect_files('upgraded', edited)
    run.expect_listed('upgraded', new_code, new_version)
    # Windows tells the removal of the older version that an upgrade runs
    # it (UPGRADINGPRODUCTCODE), so that its uninstall action leaves the task
    # alone; Wine's RemoveExistingProducts does not, so that action runs
    # here: only the new version's commands are checked.
    run.expect('upgrade: the new version leaves the task alone (no task '
               'command)', [c for c in schtasks_runs(commands)
                            if not c.startswith('/Delete')] == [])
    print(f'     (all task commands, with the older version\'s removal: '
          f'{schtasks_runs(commands)})')

    print('--- 3. uninstall')
    commands = wine.msiexec('/x', new_code)
    found = run.installed()
    run.expect('uninstalled: only the edited Velmora.ini is left',
               found == {'Velmora.ini': edited})
    run.expect('uninstalled: no longer in "Apps & features"',
               [k for k in wine.reg_subkeys(ARP) if k.startswith('{')] == [])
    run.expect('uninstalled: the remembered folder is gone',
               wine.reg_values(REMEMBERED) == {})
    run.expect('uninstall deletes the task',
               schtasks_runs(commands) == ['/Delete /TN Velmora /F'])

    print('--- 4. install with HIBERNATE=1 (the task)')
    commands = wine.msiexec('/i', new, 'HIBERNATE=1')
    run.expect_files('installed again, the kept Velmora.ini in use', edited)
    task_commands = schtasks_runs(commands)
    wanted = [f'/Create /TN Velmora /XML "{FOLDER}\\Velmora-system.xml" /F',
              f'/Change /TN Velmora /RU SYSTEM '
              f'/TR "\\"{FOLDER}\\Velmora.exe\\" -h"']
    # Wine runs rollback actions as it meets them; Windows only on failure.
    run.expect('schtasks makes the task from the XML file in the folder used, '
               'then gives it the command with -h',
               [c for c in task_commands if not c.startswith('/Delete')] ==
               wanted)
    print(f'     (the commands: {task_commands})')
    task_file = wine.host_path('C:\\windows\\system32\\tasks\\Velmora')
    results = []
    for command in wanted:
        result = wine.run([SCHTASKS] + split_command_line(command))
        results.append(result.returncode)
        print(f'     Wine\'s schtasks {command}: exit {result.returncode}')
    run.expect('Wine\'s schtasks makes the task from the XML file',
               results[0] == 0 and os.path.exists(task_file))
    commands = wine.msiexec('/x', new_code)
    deleted = schtasks_runs(commands)
    for command in deleted:
        wine.run([SCHTASKS] + split_command_line(command))
    run.expect('uninstall deletes the task again, and Wine\'s schtasks with '
               'that command removes it',
               deleted == ['/Delete /TN Velmora /F'] and
               not os.path.exists(task_file))
    return 1 if run.problems else 0


if __name__ == '__main__':
    sys.exit(main())
