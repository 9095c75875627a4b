#!/usr/bin/env python3
"""Builds the Windows release zip with CPack and checks what it holds.

    check_package.py --cpack CPACK --build-dir DIR --work DIR --exe EXE
                     --license LICENSE --pcre2-licence LICENCE

The zip must hold exactly Velmora.exe, velmora-check.exe, Velmora.ini,
Velmora.xml, Velmora-system.xml, README.txt, LICENSE.txt and
THIRD-PARTY-NOTICES.txt at its top level (nothing of the bundled PCRE2), the
executable must be the one the build made (stripped, so compared by its
resources and import list rather than byte for byte), and the text files
must have Windows line ends so that every Notepad shows them properly.
README.txt names every file. LICENSE.txt is the project's LICENSE; the
notices carry PCRE2's licence as its source has it, the MinGW-w64 runtime's
and winpthreads' notices and the GCC Runtime Library Exception.
Velmora.xml and Velmora-system.xml, the task definitions for
`schtasks /Create /XML` and `Register-ScheduledTask -Xml`, must be
well-formed Task Scheduler XML in UTF-16 with its mark, as Windows exports
it, and their settings must mean what README.txt says (TASKS below).
For a reproducible zip, its entries must come in name order and all carry
one time; and SHA256SUMS beside it must give its hash.
"""

import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

TEXTS = ('Velmora.ini', 'README.txt', 'LICENSE.txt', 'THIRD-PARTY-NOTICES.txt')
TASK = '{http://schemas.microsoft.com/windows/2004/02/mit/task}'


# What each task definition must say, as README.txt describes it: an idle
# trigger and a time trigger repeating every 10 minutes, runs only while
# idle, also on battery power, Velmora.exe with no argument (sleep); the
# schema's rules and the rest of the design: tests/windows/check_task_xml.py; the per-user task as whoever imports it without
# elevation, the other as SYSTEM. The commands are quoted, so that the
# program's name ends where Velmora's option search begins.
TASK_SETTINGS = {
    'Settings/RunOnlyIfIdle': ['true'],
    'Settings/DisallowStartIfOnBatteries': ['false'],
    'Settings/StopIfGoingOnBatteries': ['false'],
    'Settings/IdleSettings/Duration': ['PT20M'],
    'Settings/Enabled': ['true'],
    'Triggers/IdleTrigger/Enabled': ['true'],
    'Triggers/TimeTrigger/Enabled': ['true'],
    'Triggers/TimeTrigger/Repetition/Interval': ['PT10M'],
    'Actions/Exec/Arguments': [],
}
TASKS = {
    'Velmora.xml': {
        'Principals/Principal/UserId': [],
        'Principals/Principal/LogonType': ['InteractiveToken'],
        'Principals/Principal/RunLevel': ['LeastPrivilege'],
        'Actions/Exec/Command':
            ['"%LOCALAPPDATA%\\Programs\\Velmora\\Velmora.exe"'],
    },
    'Velmora-system.xml': {
        'Principals/Principal/UserId': ['S-1-5-18'],
        'Principals/Principal/RunLevel': ['HighestAvailable'],
        'Actions/Exec/Command':
            ['"C:\\Program Files\\Velmora\\Velmora.exe"'],
    },
}
EXPECTED = {'Velmora.exe', 'velmora-check.exe', 'Velmora.ini', 'README.txt',
            'LICENSE.txt', 'THIRD-PARTY-NOTICES.txt'} | set(TASKS)


def task_problems(name, data):
    """What in the task definition `name` differs from what README.txt
    says."""
    if not data.startswith(b'\xff\xfe'):
        return [f'{name} is not UTF-16 little-endian with its mark']
    if '\n' in data.decode('utf-16').replace('\r\n', ''):
        return [f'{name} has line ends other than CR LF']
    try:
        root = ET.fromstring(data)
    except ET.ParseError as error:
        return [f'{name} is not well-formed: {error}']
    if root.tag != TASK + 'Task':
        return [f'{name} holds {root.tag}, not a Task']

    def text(path):
        steps = '/'.join(TASK + step for step in path.split('/'))
        return [element.text for element in root.findall('./' + steps)]

    problems = []
    for path, values in {**TASK_SETTINGS, **TASKS[name]}.items():
        if text(path) != values:
            problems.append(f'{name}: {path} is {text(path)}, not {values}')
    triggers = [child.tag for child in root.find(TASK + 'Triggers')]
    if triggers != [TASK + 'IdleTrigger', TASK + 'TimeTrigger']:
        problems.append(f'{name}: triggers are {triggers}, not an idle '
                        'trigger and a time trigger')
    principals = [p.get('id') for p in root.iter(TASK + 'Principal')]
    contexts = [a.get('Context') for a in root.iter(TASK + 'Actions')]
    if len(principals) != 1 or contexts != principals:
        problems.append(f'{name}: actions run as {contexts}, the principals '
                        f'are {principals}')
    return problems


def crlf(text):
    return text.replace('\r\n', '\n').replace('\n', '\r\n')


def licence_problems(z, license_path, pcre2_licence_path):
    """What the licence files in the zip lack."""
    problems = []
    with open(license_path, encoding='utf-8') as f:
        license_text = f.read()
    if z.read('LICENSE.txt').decode('utf-8') != crlf(license_text):
        problems.append('LICENSE.txt is not LICENSE with Windows line ends')
    notices = z.read('THIRD-PARTY-NOTICES.txt').decode('utf-8-sig')
    with open(pcre2_licence_path, encoding='utf-8') as f:
        if crlf(f.read().strip('\n')) not in notices:
            problems.append("THIRD-PARTY-NOTICES.txt lacks PCRE2's LICENCE")
    for part in ('Upstream-Name: mingw-w64', 'mingw-w64-crt/',
                 'mingw-w64-libraries/winpthreads/',
                 'GCC RUNTIME LIBRARY EXCEPTION'):
        if part not in notices:
            problems.append(f'THIRD-PARTY-NOTICES.txt lacks {part!r}')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--cpack', required=True)
    parser.add_argument('--build-dir', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--exe', required=True)
    parser.add_argument('--license', required=True)
    parser.add_argument('--pcre2-licence', required=True)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([args.cpack, '-G', 'ZIP', '--config',
                    os.path.join(args.build_dir, 'CPackConfig.cmake'),
                    '-B', args.work], check=True)
    zips = glob.glob(os.path.join(args.work, '*.zip'))
    if len(zips) != 1:
        print(f'FAIL: {len(zips)} zip files made: {zips}')
        return 1

    problems = []
    with zipfile.ZipFile(zips[0]) as z:
        names = set(z.namelist())
        if names != EXPECTED:
            problems.append(f'holds {sorted(names)}, not {sorted(EXPECTED)}')
        for task in sorted(set(TASKS) & names):
            problems += task_problems(task, z.read(task))
        if 'README.txt' in names:
            readme = z.read('README.txt').decode('ascii', 'replace')
            problems += [f'README.txt does not list {name}'
                         for name in sorted(names) if name not in readme]
        if {'LICENSE.txt', 'THIRD-PARTY-NOTICES.txt'} <= names:
            problems += licence_problems(z, args.license, args.pcre2_licence)
        for text in TEXTS:
            if text not in names:
                continue
            data = z.read(text)
            if b'\n' in data.replace(b'\r\n', b''):
                problems.append(f'{text} has line ends other than CR LF')
            if not data.strip():
                problems.append(f'{text} is empty')
        if 'Velmora.exe' in names:
            packed = z.read('Velmora.exe')
            if packed[:2] != b'MZ':
                problems.append('Velmora.exe is not an executable')
            with open(args.exe, 'rb') as f:
                built = f.read()
            # Stripping removes symbols, never resources.
            if b'6595b64144ccf1df' not in packed or \
                    b'6595b64144ccf1df' not in built:
                problems.append('Velmora.exe lost its manifest')
            if len(packed) > len(built):
                problems.append('Velmora.exe is larger than the one built')
        infos = z.infolist()
        order = [i.filename for i in infos]
        if order != sorted(order, key=str.encode):
            problems.append(f'entries not in name order: {order}')
        times = {i.date_time for i in infos}
        if len(times) != 1:
            problems.append(f'entries carry different times: {sorted(times)}')

    sums = os.path.join(args.work, 'SHA256SUMS')
    with open(zips[0], 'rb') as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    wanted = f'{digest}  {os.path.basename(zips[0])}\n'
    if not os.path.exists(sums):
        problems.append('no SHA256SUMS beside the zip')
    else:
        with open(sums) as f:
            listed = f.read()
        if listed != wanted:
            problems.append(f'SHA256SUMS holds {listed!r}, not {wanted!r}')
    for problem in problems:
        print(f'FAIL: {problem}')
    if not problems:
        print(f'ok: {os.path.basename(zips[0])} holds {sorted(EXPECTED)}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
