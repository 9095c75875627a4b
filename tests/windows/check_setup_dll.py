#!/usr/bin/env python3
"""Checks the custom actions' DLL the MSI carries, without running it.

    check_setup_dll.py --machine i386|amd64 --wxs Velmora.wxs DLL

Reads the PE file with pefile (Debian: python3-pefile) and checks:

  - a DLL for the machine asked (PE32 for i386, PE32+ for amd64);
  - it exports, by their plain names, exactly the entry points the
    package's CustomAction rows name (a 32-bit __stdcall name keeps its
    "@4" unless the link says otherwise, and Windows Installer would then
    fail the action with error 1723);
  - it imports only DLLs that every Windows has in its system folder, msi.dll
    among them (the custom action server has it loaded): its C++ runtime
    and thread library are linked in.
"""

import argparse
import re
import sys

import pefile

MACHINES = {'i386': (0x014C, 0x10B), 'amd64': (0x8664, 0x20B)}
IMAGE_FILE_DLL = 0x2000
SYSTEM_DLLS = {'kernel32.dll', 'msvcrt.dll', 'msi.dll', 'ole32.dll',
               'oleaut32.dll', 'advapi32.dll'}


def entry_points(wxs):
    """The DllEntry of every custom action of the VelmoraSetup binary."""
    with open(wxs, encoding='utf-8') as f:
        text = f.read()
    return sorted(set(re.findall(
        r'BinaryKey="VelmoraSetup"\s+DllEntry="(\w+)"', text)))


def problems(path, machine, wanted):
    pe = pefile.PE(path)
    found = []
    machine_id, magic = MACHINES[machine]
    if (pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Magic) != (machine_id,
                                                              magic):
        found.append(f'machine {pe.FILE_HEADER.Machine:#x}/'
                     f'{pe.OPTIONAL_HEADER.Magic:#x}, not {machine}')
    if not pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL:
        found.append('not a DLL')
    table = getattr(pe, 'DIRECTORY_ENTRY_EXPORT', None)
    exports = sorted(e.name.decode('ascii') for e in table.symbols
                     if e.name) if table else []
    if exports != wanted:
        found.append(f'exports {exports}, not the entry points {wanted}')
    dlls = [entry.dll.decode('ascii') for entry in
            getattr(pe, 'DIRECTORY_ENTRY_IMPORT', [])]
    found += [f'imports {d}' for d in dlls if d.lower() not in SYSTEM_DLLS]
    if 'msi.dll' not in {d.lower() for d in dlls}:
        found.append('does not import msi.dll')
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--machine', required=True, choices=MACHINES)
    parser.add_argument('--wxs', required=True)
    parser.add_argument('dll')
    args = parser.parse_args()
    wanted = entry_points(args.wxs)
    if len(wanted) != 4:
        print(f'FAIL: the package names {wanted} as entry points')
        return 1
    found = problems(args.dll, args.machine, wanted)
    for problem in found:
        print(f'FAIL: {problem}')
    if not found:
        print(f'ok: a {args.machine} DLL exporting {", ".join(wanted)}, '
              'importing only system DLLs')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
