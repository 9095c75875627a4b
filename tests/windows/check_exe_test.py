#!/usr/bin/env python3
"""Shows that each check of check_exe.py catches the fault it is for.

    check_exe_test.py --machine i386|amd64 [--objdump OBJDUMP]
                      [--program Velmora.exe|velmora-check.exe] EXE

Takes the good program, breaks one property at a time by patching bytes in a
copy (values of the same length, so that everything else stays readable),
and expects exactly the matching check to fail.
"""

import argparse
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_exe  # noqa: E402


def replace_once(old, new, last=False):
    """Replaces the first occurrence, or with `last` the last one: the
    resources come at the end of the file, after any equal text in code."""
    def patch(data):
        assert len(old) == len(new)
        at = data.rfind(old) if last else data.find(old)
        assert at >= 0, f'{old!r} not in the executable'
        return data[:at] + new + data[at + len(old):]
    return patch


def utf16(text):
    return text.encode('utf-16-le')


def header_field(offset_in_optional_header, value):
    def patch(data):
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        at = pe + 24 + offset_in_optional_header
        return data[:at] + struct.pack('<H', value) + data[at + 2:]
    return patch


def fixed_file_info_field(index, value):
    def patch(data):
        at = data.find(struct.pack('<I', check_exe.VS_FFI_SIGNATURE))
        assert at >= 0
        at += 4 * index
        return data[:at] + struct.pack('<I', value) + data[at + 4:]
    return patch


VELMORA_CASES = [
    ('GUI subsystem turned console', header_field(68, 3), {'subsystem'}),
    ('Windows 5.0 as oldest system', header_field(40, 5), {'version'}),
    ('a DLL that is not a system one',
     replace_once(b'msvcrt.dll', b'msvcrx.dll'), {'imports'}),
    ('powrprof imported by its bare name',
     replace_once(b'KERNEL32.dll', b'POWRPROF.dll'), {'imports'}),
    ('elevation asked for',
     replace_once(b'"asInvoker"', b'"highestAv"'), {'manifest'}),
    ('uiAccess not false',
     replace_once(b'uiAccess="false"', b'uiAccess="FALSE"'), {'manifest'}),
    ('common controls of another version',
     replace_once(b'version="6.0.0.0" processorArchitecture="*" publicKeyToken',
                  b'version="5.8.0.0" processorArchitecture="*" publicKeyToken'),
     {'manifest'}),
    ('another public key token',
     replace_once(b'6595b64144ccf1df', b'6595b64144ccf1d0'), {'manifest'}),
    ('internal name changed',
     replace_once(utf16('Velmora.exe'), utf16('Velmorb.exe')),
     {'versioninfo'}),
    ('string block of another language',
     replace_once(utf16('000004b0'), utf16('040904b0')), {'versioninfo'}),
    ('file type DLL', fixed_file_info_field(9, 2), {'versioninfo'}),
    ('product version 1.0.0.1', fixed_file_info_field(5, 1), {'versioninfo'}),
    ('icon group without its 48x48 image',
     replace_once(b'\x00\x00\x01\x00\x02\x00\x30\x30',
                  b'\x00\x00\x01\x00\x02\x00\x2f\x2f'), {'icon'}),
    ('icon group holding one image',
     replace_once(struct.pack('<HH', 0, 1) + b'\x02\x00\x30\x30',
                  struct.pack('<HH', 0, 1) + b'\x01\x00\x30\x30'), {'icon'}),
]

COMPANION_CASES = [
    ('console subsystem turned GUI', header_field(68, 2), {'subsystem'}),
    ('elevation asked for',
     replace_once(b'"asInvoker"', b'"highestAv"'), {'manifest'}),
    ('uiAccess not false',
     replace_once(b'uiAccess="false"', b'uiAccess="FALSE"'), {'manifest'}),
    ('Windows 10 not named as supported',
     replace_once(b'8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a',
                  b'8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9b'), {'manifest'}),
    ('a DLL that is not a system one',
     replace_once(b'msvcrt.dll', b'msvcrx.dll'), {'imports'}),
    ('powrprof imported by its bare name',
     replace_once(b'KERNEL32.dll', b'POWRPROF.dll'), {'imports'}),
    ('file name changed',
     replace_once(utf16('velmora-check.exe'), utf16('velmora-check.exf'),
                  last=True), {'versioninfo'}),
    ('string block of another language',
     replace_once(utf16('000004b0'), utf16('040904b0')), {'versioninfo'}),
    ('file type DLL', fixed_file_info_field(9, 2), {'versioninfo'}),
    ('product version 1.0.0.1', fixed_file_info_field(5, 1), {'versioninfo'}),
]

CASES = {'Velmora.exe': VELMORA_CASES, 'velmora-check.exe': COMPANION_CASES}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--machine', required=True)
    parser.add_argument('--objdump')
    parser.add_argument('--program', choices=sorted(CASES),
                        default='Velmora.exe')
    parser.add_argument('exe')
    args = parser.parse_args()
    with open(args.exe, 'rb') as f:
        good = f.read()

    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, args.program)
        cases = [('unchanged', lambda d: d, set())] + CASES[args.program]
        for name, patch, expected in cases:
            print(f'--- {name}')
            with open(path, 'wb') as f:
                f.write(patch(good))
            failed = check_exe.run_checks(path, args.machine, args.objdump,
                                          args.program)
            if failed != expected:
                errors.append(f'{name}: failed {sorted(failed)}, '
                              f'expected {sorted(expected)}')
    for error in errors:
        print(f'FAIL: {error}')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
