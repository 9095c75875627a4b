#!/usr/bin/env python3
"""Checks a built Velmora.exe or velmora-check.exe without running it.

    check_exe.py --machine i386|amd64 [--objdump OBJDUMP]
                 [--program Velmora.exe|velmora-check.exe]
                 [--expect-failures NAME,...] EXE

Reads the PE file with pefile (Debian: python3-pefile) and the version
resource with a small reader of our own, which looks at every field the
checks name, and checks, each as a named check:

  machine    PE32 for i386, or PE32+ for amd64, as asked
  subsystem  the Windows GUI subsystem (velmora-check.exe: the console one)
  version    operating-system and subsystem version 6.0 (Velmora.exe only)
  imports    exactly kernel32 and the C runtime (msvcrt), known DLLs that
             every Windows loads from its system folder: shlwapi and powrprof
             are taken from there at run time and must not be imported by
             name; with --objdump, the same list as objdump reads
  manifest   one manifest, asking for no elevation and no UI access;
             Velmora.exe's for version 6 of the common controls,
             velmora-check.exe's naming Windows Vista to 10 as supported
             (and no common controls: it draws no window)
  versioninfo  the version resource's numbers and strings, those of the
             program named by --program (Velmora.exe by default)
  icon       icon group 104 with a 48x48 and a 32x32 image of 32 bits
             (Velmora.exe only)

Exits 0 when exactly the checks named by --expect-failures fail (none by
default), so the checks can be shown to fail on a program that lacks what
they look for.
"""

import argparse
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile

MACHINES = {'i386': (0x014C, 0x10B), 'amd64': (0x8664, 0x20B)}
SUBSYSTEM_WINDOWS_GUI, SUBSYSTEM_WINDOWS_CUI = 2, 3
SUBSYSTEM_NAMES = {SUBSYSTEM_WINDOWS_GUI: 'GUI', SUBSYSTEM_WINDOWS_CUI: 'console'}

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP_ID = 104
# Any other DLL would be looked for in the program's folder first.
REQUIRED_DLLS = {'kernel32.dll', 'msvcrt.dll'}

# The supportedOS ids of Windows Vista, 7, 8, 8.1 and 10 (also 11).
SUPPORTED_OS = [
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}',
]

# What each shipped program must be. The companion is a console program;
# the checks that only Velmora.exe's properties answer are left out for it.
PROGRAMS = {
    'Velmora.exe': {
        'subsystem': SUBSYSTEM_WINDOWS_GUI,
        'checks': {'version', 'manifest', 'icon'},
        'common_controls': True,
        'supported_os': [],
        'strings': {
            'ProductName': 'Velmora',
            'FileDescription': 'Velmora',
            'InternalName': 'Velmora.exe',
            'OriginalFilename': 'Velmora.exe',
            'FileVersion': '1.0.0.0',
            'ProductVersion': '1.0.0.0',
        },
    },
    'velmora-check.exe': {
        'subsystem': SUBSYSTEM_WINDOWS_CUI,
        'checks': {'manifest'},
        'common_controls': False,
        'supported_os': SUPPORTED_OS,
        'strings': {
            'ProductName': 'Velmora',
            'FileDescription': 'Velmora check: explains what Velmora would do',
            'InternalName': 'velmora-check.exe',
            'OriginalFilename': 'velmora-check.exe',
            'FileVersion': '1.0.0.0',
            'ProductVersion': '1.0.0.0',
        },
    },
}
VS_FFI_SIGNATURE = 0xFEEF04BD
VOS_NT_WINDOWS32 = 0x00040004
VFT_APP = 1

ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM_V3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPAT = '{urn:schemas-microsoft-com:compatibility.v1}'


class BadFile(Exception):
    pass


class PeFile:
    """The parts of a PE image the checks need, read by pefile."""

    def __init__(self, data):
        try:
            self.pe = pefile.PE(data=data, fast_load=True)
        except pefile.PEFormatError as e:
            raise BadFile(str(e)) from e
        self.pe.parse_data_directories(directories=[
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_IMPORT'],
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
        header, optional = self.pe.FILE_HEADER, self.pe.OPTIONAL_HEADER
        self.machine = header.Machine
        self.magic = optional.Magic
        self.os_major = optional.MajorOperatingSystemVersion
        self.os_minor = optional.MinorOperatingSystemVersion
        self.subsystem_major = optional.MajorSubsystemVersion
        self.subsystem_minor = optional.MinorSubsystemVersion
        self.subsystem = optional.Subsystem

    def imports(self):
        """The names of the imported DLLs, in file order."""
        return [entry.dll.decode('ascii') for entry in
                getattr(self.pe, 'DIRECTORY_ENTRY_IMPORT', [])]

    def resources(self):
        """{(type, name): [(language, bytes), ...]}, names as ids or text."""
        found = {}

        def key(entry):
            return str(entry.name) if entry.name is not None else entry.id

        root = getattr(self.pe, 'DIRECTORY_ENTRY_RESOURCE', None)
        for rtype in root.entries if root else []:
            if not hasattr(rtype, 'directory'):
                raise BadFile('resource type without a directory')
            for name in rtype.directory.entries:
                if not hasattr(name, 'directory'):
                    raise BadFile('resource name without a directory')
                for lang in name.directory.entries:
                    leaf = lang.data.struct
                    found.setdefault((key(rtype), key(name)), []).append(
                        (lang.id, self.pe.get_data(leaf.OffsetToData,
                                                   leaf.Size)))
        return found


def parse_version_node(data, at=0):
    """One node of a version resource: (key, value, children, end)."""
    length, value_length, value_type = struct.unpack_from('<HHH', data, at)
    end = at + length
    key_start = at + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[key_start:key_end].decode('utf-16-le')
    value_start = (key_end + 2 + 3) & ~3
    if value_type == 1:  # text: the length counts 16-bit units
        raw = data[value_start:value_start + 2 * value_length]
        value = raw.decode('utf-16-le').rstrip('\0')
        value_end = value_start + 2 * value_length
    else:
        value = data[value_start:value_start + value_length]
        value_end = value_start + value_length
    children = []
    child = (value_end + 3) & ~3
    while child < end:
        node = parse_version_node(data, child)
        children.append(node[:3])
        child = (node[3] + 3) & ~3
    return key, value, children, end


class Checks:
    def __init__(self):
        self.failed = set()

    def run(self, name, fn):
        try:
            problems = fn()
        except (BadFile, pefile.PEFormatError, struct.error, ValueError,
                ET.ParseError) as e:
            problems = [f'unreadable: {e}']
        if problems:
            self.failed.add(name)
            for problem in problems:
                print(f'FAIL {name}: {problem}')
        else:
            print(f'ok   {name}')


def check_machine(pe, machine):
    wanted_machine, wanted_magic = MACHINES[machine]
    problems = []
    if pe.machine != wanted_machine:
        problems.append(f'machine {pe.machine:#06x}, not {wanted_machine:#06x}')
    if pe.magic != wanted_magic:
        problems.append(f'optional header {pe.magic:#x}, not {wanted_magic:#x}')
    return problems


def check_subsystem(pe, wanted):
    if pe.subsystem != wanted:
        return [f'subsystem {pe.subsystem}, not {wanted} '
                f'({SUBSYSTEM_NAMES[wanted]})']
    return []


def check_version(pe):
    problems = []
    if (pe.os_major, pe.os_minor) != (6, 0):
        problems.append(f'operating-system version {pe.os_major}.{pe.os_minor}')
    if (pe.subsystem_major, pe.subsystem_minor) != (6, 0):
        problems.append(
            f'subsystem version {pe.subsystem_major}.{pe.subsystem_minor}')
    return problems


def objdump_imports(objdump, path):
    out = subprocess.run([objdump, '-p', path], capture_output=True,
                         text=True, check=True).stdout
    return re.findall(r'^\s*DLL Name: (\S+)\s*$', out, re.MULTILINE)


def check_imports(pe, objdump, path):
    dlls = pe.imports()
    lowered = {d.lower() for d in dlls}
    problems = [f'imports {d}' for d in dlls
                if d.lower() not in REQUIRED_DLLS]
    problems += [f'does not import {d}' for d in sorted(REQUIRED_DLLS - lowered)]
    if objdump:
        # An independent reader must agree with ours, or ours is wrong.
        theirs = objdump_imports(objdump, path)
        if sorted(d.lower() for d in theirs) != sorted(d.lower() for d in dlls):
            problems.append(f'objdump reads the imports as {theirs}, we as {dlls}')
    return problems


def check_manifest(resources, common_controls, supported_os):
    manifests = [(key, data) for key, items in resources.items()
                 if key[0] == RT_MANIFEST for _, data in items]
    if len(manifests) != 1:
        return [f'{len(manifests)} manifests, not 1']
    (_, name), data = manifests[0]
    problems = []
    if name != 1:
        problems.append(f'manifest id {name}, not 1 (the process manifest)')
    root = ET.fromstring(data)
    levels = root.findall(f'.//{ASM_V3}requestedExecutionLevel') + \
        root.findall(f'.//{ASM_V1}requestedExecutionLevel')
    if len(levels) != 1:
        problems.append(f'{len(levels)} requestedExecutionLevel elements')
    else:
        attrs = levels[0].attrib
        if attrs.get('level') != 'asInvoker':
            problems.append(f'execution level {attrs.get("level")!r}')
        if attrs.get('uiAccess') != 'false':
            problems.append(f'uiAccess {attrs.get("uiAccess")!r}')
    wanted = {
        'type': 'win32',
        'name': 'Microsoft.Windows.Common-Controls',
        'version': '6.0.0.0',
        'processorArchitecture': '*',
        'publicKeyToken': '6595b64144ccf1df',
        'language': '*',
    }
    identities = [a.attrib for a in root.findall(
        f'{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity')]
    if common_controls and wanted not in identities:
        problems.append(f'no dependency on the common controls 6.0.0.0 '
                        f'(dependencies: {identities})')
    if not common_controls and identities:
        problems.append(f'depends on {identities}')
    systems = [e.get('Id') for e in root.findall(
        f'{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS')]
    if systems != supported_os:
        problems.append(f'supported systems {systems}, not {supported_os}')
    return problems


def check_versioninfo(resources, wanted_strings):
    items = [d for key, entries in resources.items() if key[0] == RT_VERSION
             for _, d in entries]
    if len(items) != 1:
        return [f'{len(items)} version resources, not 1']
    key, fixed, children, _ = parse_version_node(items[0])
    problems = []
    if key != 'VS_VERSION_INFO':
        problems.append(f'root key {key!r}')
    if len(fixed) != 52:
        return problems + [f'fixed part of {len(fixed)} bytes']
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, flags, os_,
     ftype, _, _, _) = struct.unpack('<13I', fixed)
    if signature != VS_FFI_SIGNATURE:
        problems.append(f'signature {signature:#x}')
    if (file_ms, file_ls) != (0x00010000, 0):
        problems.append(f'file version {file_ms:#x}.{file_ls:#x}')
    if (product_ms, product_ls) != (0x00010000, 0):
        problems.append(f'product version {product_ms:#x}.{product_ls:#x}')
    if os_ != VOS_NT_WINDOWS32:
        problems.append(f'file OS {os_:#x}, not VOS_NT_WINDOWS32')
    if ftype != VFT_APP:
        problems.append(f'file type {ftype}, not VFT_APP')
    if flags != 0:
        problems.append(f'file flags {flags:#x}')
    blocks = {k: c for k, _, c in children}
    tables = blocks.get('StringFileInfo', [])
    if [t[0] for t in tables] != ['000004b0']:
        problems.append(f'string tables {[t[0] for t in tables]}, '
                        "not ['000004b0']")
    else:
        strings = {k: v for k, v, _ in tables[0][2]}
        for name, value in wanted_strings.items():
            if strings.get(name) != value:
                problems.append(f'{name} is {strings.get(name)!r}, not {value!r}')
    translations = [v for k, v, _ in blocks.get('VarFileInfo', [])
                    if k == 'Translation']
    if translations != [struct.pack('<HH', 0x0000, 1200)]:
        problems.append(f'translation {translations}, not 0x0000, 1200')
    return problems


def check_icon(resources):
    groups = [key for key in resources if key[0] == RT_GROUP_ICON]
    if groups != [(RT_GROUP_ICON, ICON_GROUP_ID)]:
        return [f'icon groups {[g[1] for g in groups]}, not [{ICON_GROUP_ID}]']
    data = resources[groups[0]][0][1]
    reserved, kind, count = struct.unpack_from('<HHH', data)
    problems = []
    if (reserved, kind) != (0, 1):
        problems.append('not an icon group header')
    sizes = []
    for i in range(count):
        (width, height, _, _, _, bits, size,
         icon_id) = struct.unpack_from('<BBBBHHIH', data, 6 + 14 * i)
        sizes.append((width, height, bits))
        images = resources.get((RT_ICON, icon_id))
        if not images:
            problems.append(f'icon image {icon_id} missing')
            continue
        image = images[0][1]
        if len(image) != size:
            problems.append(f'icon image {icon_id}: {len(image)} bytes, '
                            f'the group says {size}')
        (header, dib_width, dib_height, _,
         dib_bits) = struct.unpack_from('<IiiHH', image)
        if (header, dib_width, dib_height, dib_bits) != \
                (40, width, 2 * height, bits):
            problems.append(f'icon image {icon_id}: a {dib_width}x'
                            f'{dib_height // 2} {dib_bits}-bit bitmap, '
                            f'the group says {width}x{height} {bits}-bit')
    if sorted(sizes) != [(32, 32, 32), (48, 48, 32)]:
        problems.append(f'images {sizes}, not 48x48 and 32x32 of 32 bits')
    return problems


def run_checks(path, machine, objdump=None, program='Velmora.exe'):
    """Runs the checks for `program` on the file at `path`; the names of
    those failing."""
    wanted = PROGRAMS[program]
    with open(path, 'rb') as f:
        data = f.read()
    checks = Checks()
    try:
        pe = PeFile(data)
    except (BadFile, pefile.PEFormatError, struct.error) as e:
        print(f'FAIL pe: {e}')
        return {'pe'}
    resources = {}

    def read_resources():
        resources.update(pe.resources())
        return []

    checks.run('machine', lambda: check_machine(pe, machine))
    checks.run('subsystem', lambda: check_subsystem(pe, wanted['subsystem']))
    if 'version' in wanted['checks']:
        checks.run('version', lambda: check_version(pe))
    checks.run('imports', lambda: check_imports(pe, objdump, path))
    checks.run('resources', read_resources)
    if 'manifest' in wanted['checks']:
        checks.run('manifest', lambda: check_manifest(
            resources, wanted['common_controls'], wanted['supported_os']))
    checks.run('versioninfo',
               lambda: check_versioninfo(resources, wanted['strings']))
    if 'icon' in wanted['checks']:
        checks.run('icon', lambda: check_icon(resources))
    return checks.failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--machine', choices=sorted(MACHINES), required=True)
    parser.add_argument('--objdump')
    parser.add_argument('--program', choices=sorted(PROGRAMS),
                        default='Velmora.exe')
    parser.add_argument('--expect-failures', default='')
    parser.add_argument('exe')
    args = parser.parse_args()
    expected = {n for n in args.expect_failures.split(',') if n}
    failed = run_checks(args.exe, args.machine, args.objdump, args.program)
    if failed != expected:
        print(f'failed: {sorted(failed)}; expected to fail: {sorted(expected)}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
