#!/usr/bin/env python3
"""Runs the system tests: Velmora in a Debian guest under QEMU.

    run.py --deb DEB --previous-deb DEB --zip ZIP --sleeper EXE
           --planted-dll DLL [--cache DIR] [--keep] [--jobs N] [CASE...]

Builds or reuses the guest's image (in --cache, by default
$VELMORA_LAB_CACHE or /var/cache/velmora/lab), writes the payload disk, and
runs the cases with unittest; CASE names a module, a class or a case, for
example test_linux.LinuxGuest.test_50_listed_program_keeps_it_awake. Each
module boots guests of its own, and the modules run side by side (--jobs).
The work folder (overlays, consoles, QEMU's logs) is removed after a run
that passed, and kept and named after a failure or with --keep.
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from lab import case, image, payload  # noqa: E402

# The longest first: two run at once, and each next one takes the place of
# the first to end.
MODULES = ('test_linux', 'test_day', 'test_windows', 'test_check',
           'test_history')


def depends(deb):
    """The packages a .deb depends on: the first of each set of
    alternatives, without versions."""
    field = subprocess.run(['dpkg-deb', '-f', deb, 'Depends'], check=True,
                           capture_output=True, text=True).stdout
    return [re.split(r'[\s(]', item.split('|')[0].strip())[0]
            for item in field.split(',') if item.strip()]


def payload_files(args):
    files = {'agent.py': os.path.join(HERE, 'guest', 'agent.py')}
    for name, deb in (('current', args.deb), ('previous', args.previous_deb)):
        files[f'debs/{name}/{os.path.basename(deb)}'] = deb
    windows = os.path.join(os.path.dirname(HERE), 'windows')
    files.update({
        f'windows/{os.path.basename(args.zip)}': args.zip,
        'windows/sleeper.exe': args.sleeper,
        'windows/planted.dll': args.planted_dll,
        'windows/wine_e2e.py': os.path.join(windows, 'wine_e2e.py'),
        'linux/capability-probe': args.probe,
    })
    return files


def parse():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--deb', required=True)
    parser.add_argument('--previous-deb', required=True)
    parser.add_argument('--zip', required=True)
    parser.add_argument('--sleeper', required=True)
    parser.add_argument('--planted-dll', required=True)
    parser.add_argument('--probe', required=True,
                        help='velmora_capability_probe, for test_linux')
    parser.add_argument('--cache')
    parser.add_argument('--image', help='an image folder to use as it is, '
                        'instead of the cached build')
    parser.add_argument('--keep', action='store_true')
    parser.add_argument('--boot-limit', type=int, default=900,
                        help='seconds a boot may last before QEMU is killed')
    parser.add_argument('--jobs', type=int, default=2,
                        help='test modules (each its own guest) run side by '
                        'side; 1 runs them one after the other')
    parser.add_argument('cases', nargs='*')
    args = parser.parse_args()
    for path in (args.deb, args.previous_deb, args.zip, args.sleeper,
                 args.planted_dll):
        if not os.path.isfile(path):
            parser.error(f'no such file: {path}')
    return args


def run_cases(names):
    """Runs the named modules, classes or cases in this process; True if
    they passed."""
    suite = unittest.TestLoader().loadTestsFromNames(names)
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2,
                                     resultclass=case.LabResult)
    return runner.run(suite).wasSuccessful()


def run_side_by_side(groups, work, jobs):
    """Each group of cases in a process of its own, `jobs` at a time: each
    boots its own guest, and a guest keeps one processor busy. The first
    group's output comes as it runs, the others' once the first ends."""
    with open(os.path.join(work, 'settings.json'), 'w') as f:
        json.dump(case.settings, f)
    pending, running, passed = list(groups), [], True
    while pending or running:
        while pending and len(running) < jobs:
            names = pending.pop(0)
            log = None if names is groups[0] else open(
                os.path.join(work, names[0].split('.')[0] + '.log'), 'w+')
            proc = subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), '--child',
                 os.path.join(work, 'settings.json')] + names,
                stdout=log, stderr=subprocess.STDOUT if log else None)
            running.append((proc, log))
        proc, log = running.pop(0)
        passed &= proc.wait() == 0
        if log:
            log.seek(0)
            sys.stdout.write(log.read())
            sys.stdout.flush()
            log.close()
    return passed


def child(settings, names):
    with open(settings) as f:
        case.settings.update(json.load(f))
    passed = run_cases(names)
    print(case.summary())
    return 0 if passed else 1


def main():
    if len(sys.argv) > 2 and sys.argv[1] == '--child':
        return child(sys.argv[2], sys.argv[3:])
    args = parse()
    started = time.monotonic()
    extra = sorted(set(depends(args.deb) + depends(args.previous_deb)))
    folder = args.image or image.ensure(args.cache, extra)
    case.timed('image (built or cached)', time.monotonic() - started)

    work = tempfile.mkdtemp(prefix='velmora-lab-')
    step = time.monotonic()
    files = payload_files(args)
    case.settings.update({
        'image': folder,
        'payload': payload.make(work, files),
        'work': work,
        'boot_limit': args.boot_limit,
        'deb': '/lab/' + next(k for k in files
                              if k.startswith('debs/current/')),
        'previous_deb': '/lab/' + next(k for k in files
                                       if k.startswith('debs/previous/')),
        'zip': '/lab/windows/' + os.path.basename(args.zip),
        'probe': '/lab/linux/capability-probe',
    })
    case.timed('payload disk', time.monotonic() - step)

    # One group per module: a module's classes share nothing with another's.
    groups = {}
    for name in args.cases or MODULES:
        groups.setdefault(name.split('.')[0], []).append(name)
    if args.jobs > 1 and len(groups) > 1:
        passed = run_side_by_side(list(groups.values()), work, args.jobs)
    else:
        passed = run_cases(args.cases or list(MODULES))
    case.timed('whole run', time.monotonic() - started)
    print(case.summary())
    if passed and not args.keep:
        shutil.rmtree(work)
    else:
        print(f'\nThe guests\' disks, consoles and QEMU logs: {work}')
        for log in sorted(glob.glob(os.path.join(work, '*', 'console-*.log'))):
            print(f'  {log}')
    return 0 if passed else 1


if __name__ == '__main__':
    sys.exit(main())
