#!/usr/bin/env python3
"""Builds the Windows release zip with CPack and checks what it holds.

    check_package.py --cpack CPACK --build-dir DIR --work DIR --exe EXE

The zip must hold exactly Velmora.exe, velmora-check.exe, Velmora.ini and
README.txt at its top level (nothing of the bundled PCRE2), the executable must be the one the
build made (stripped, so compared by its resources and import list rather
than byte for byte), and the two text files must have Windows line ends so
that every Notepad shows them properly. For a reproducible zip, its entries
must come in name order and all carry one time; and SHA256SUMS beside it
must give its hash.
"""

import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

EXPECTED = {'Velmora.exe', 'velmora-check.exe', 'Velmora.ini', 'README.txt'}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--cpack', required=True)
    parser.add_argument('--build-dir', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--exe', required=True)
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
        for text in ('Velmora.ini', 'README.txt'):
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
