#!/usr/bin/env python3
"""Builds the Windows Installer package from the release zip and checks its
tables.

    check_msi.py --cpack CPACK --build-dir DIR --work DIR
                 --version VERSION --previous-version VERSION
                 --setup-dll velmora-setup.dll

Makes the zip with CPack, then with dist/windows/make_msi.py the package of
this version and one of an older version from the same files, both left in
--work with the zip (which the run under Wine, tests/windows/
msi_wine_test.py, takes). Reads the tables back with msiinfo and checks what
the package promises:

  - a per-machine, compressed, 32-bit package of Velmora at VERSION, by the
    Velmora developers, with the fixed UpgradeCode and the ProductCode of
    its version;
  - exactly the files of the zip but its two task XML files, byte for byte
    (msiextract), in ProgramFilesFolder\\Velmora, one component each;
  - Velmora.ini's component permanent and never overwritten, no other;
  - a major upgrade that removes older versions and refuses a downgrade;
  - the custom actions of velmora-setup.dll (in the Binary table, byte for
    byte): the plan made once the folder is known, then in the script as
    SYSTEM the rollback, the task's registration or deletion, and the
    commit, with nothing but the DLL's own logic deciding which;
  - the installation folder locked to administrators and SYSTEM
    (MsiLockPermissionsEx on its CreateFolder row);
  - the folder, HIBERNATE and NOTASK read back from the registry for an
    upgrade or a repair, and the public properties secure.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'dist', 'windows'))
import make_msi  # noqa: E402

UPGRADE_CODE = '{D4DDE8C0-022B-4940-A64F-7DDF72D83F2A}'
PERMANENT, NEVER_OVERWRITE = 0x10, 0x80
# Custom action types: the base type, then the flags.
DLL_IN_BINARY, SET_PROPERTY = 1, 51
IGNORE_RETURN, ROLLBACK, COMMIT, DEFERRED, NO_IMPERSONATE = (
    0x40, 0x100, 0x200, 0x400, 0x800)
IN_SCRIPT_AS_SYSTEM = DEFERRED | NO_IMPERSONATE
# Upgrade table attributes: migrate feature states, only detect.
WIX_OLDER, WIX_NEWER = '1', '2'

CUSTOM_ACTIONS = {
    # name: (type, source, target)
    'SetInstallLocation': (SET_PROPERTY, 'ARPINSTALLLOCATION', '[INSTALLDIR]'),
    'VelmoraPlanTask': (DLL_IN_BINARY, 'VelmoraSetup', 'VelmoraPlanTask'),
    'VelmoraRestoreTask': (DLL_IN_BINARY | IN_SCRIPT_AS_SYSTEM | ROLLBACK |
                           IGNORE_RETURN, 'VelmoraSetup', 'VelmoraRestoreTask'),
    'VelmoraApplyTask': (DLL_IN_BINARY | IN_SCRIPT_AS_SYSTEM, 'VelmoraSetup',
                         'VelmoraApplyTask'),
    'VelmoraForgetTask': (DLL_IN_BINARY | IN_SCRIPT_AS_SYSTEM | COMMIT |
                          IGNORE_RETURN, 'VelmoraSetup', 'VelmoraForgetTask'),
}
# The order the actions must run in, with the condition of each: the plan
# once CostFinalize has resolved INSTALLDIR; the task after the files and
# the registry, so that the folder it checks and the programs it names are
# in place; the rollback before what it undoes.
SEQUENCE = [
    ('AppSearch', ''),
    ('CostFinalize', ''),
    ('VelmoraPlanTask', ''),
    ('SetInstallLocation', ''),
    ('InstallValidate', ''),
    ('RemoveExistingProducts', ''),
    ('InstallInitialize', ''),
    ('RemoveFiles', ''),
    ('CreateFolders', ''),
    ('InstallFiles', ''),
    ('WriteRegistryValues', ''),
    ('VelmoraRestoreTask', ''),
    ('VelmoraApplyTask', ''),
    ('VelmoraForgetTask', ''),
    ('InstallFinalize', ''),
]
# Full control for SYSTEM and Administrators, read and run for Users,
# nothing inherited from above.
FOLDER_SDDL = 'D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)'
# Files the zip holds for setting the task up by hand, which the package
# does not install: it registers the task itself.
NOT_INSTALLED = ('Velmora.xml', 'Velmora-system.xml')


def table(msi, name):
    """The rows of a table as dicts, read with msiinfo export."""
    out = subprocess.run(['msiinfo', 'export', msi, name], check=True,
                         capture_output=True).stdout.decode('utf-8')
    lines = out.split('\r\n') if '\r\n' in out else out.split('\n')
    columns = lines[0].split('\t')
    return [dict(zip(columns, line.split('\t'))) for line in lines[3:] if line]


def summary(msi):
    out = subprocess.run(['msiinfo', 'suminfo', msi], check=True,
                         capture_output=True, text=True).stdout
    return dict(line.split(': ', 1) for line in out.splitlines()
                if ': ' in line)


def property_problems(msi, version):
    props = {r['Property']: r['Value'] for r in table(msi, 'Property')}
    wanted = {
        'ProductName': 'Velmora',
        'Manufacturer': 'The Velmora developers',
        'ProductVersion': version,
        'UpgradeCode': UPGRADE_CODE,
        'ProductCode': '{' + make_msi.product_code(version) + '}',
        'ALLUSERS': '1',
        'ARPNOMODIFY': '1',
        'ARPPRODUCTICON': 'velmora.ico',
    }
    problems = [f'property {k} is {props.get(k)!r}, not {v!r}'
                for k, v in wanted.items() if props.get(k) != v]
    secure = set(props.get('SecureCustomProperties', '').split(';'))
    for name in ('HIBERNATE', 'NOTASK', 'INSTALLDIR', 'WIX_UPGRADE_DETECTED',
                 'VELMORA_LAST_HIBERNATE', 'VELMORA_LAST_NOTASK'):
        if name not in secure:
            problems.append(f'{name} is not a secure property')
    info = summary(msi)
    if info.get('Template') != 'Intel;1033':
        problems.append(f'platform {info.get("Template")!r}, not 32-bit')
    # Word count 2: compressed, and no bit 8 (which makes it per-user).
    if not info.get('Source', '').startswith('2 '):
        problems.append(f'source flags {info.get("Source")!r}, not 2')
    if make_msi.product_code(version) == make_msi.product_code(version + '1'):
        problems.append('the ProductCode does not follow the version')
    return problems


def file_problems(msi, zip_path):
    with zipfile.ZipFile(zip_path) as z:
        packed = {name: z.read(name) for name in z.namelist()
                  if name not in NOT_INSTALLED}
    dirs = {r['Directory']: r for r in table(msi, 'Directory')}
    problems = []
    install = dirs.get('INSTALLDIR', {})
    if (install.get('Directory_Parent'), install.get('DefaultDir')) != \
            ('ProgramFilesFolder', 'Velmora'):
        problems.append(f'INSTALLDIR is {install}, not '
                        'ProgramFilesFolder\\Velmora')
    components = {r['Component']: r for r in table(msi, 'Component')}
    files = table(msi, 'File')
    names = sorted(r['FileName'] for r in files)
    if names != sorted(packed):
        problems.append(f'files {names}, not the zip\'s but its task XML '
                        f'files {sorted(packed)}')
    for row in files:
        comp = components.get(row['Component_'], {})
        if comp.get('Directory_') != 'INSTALLDIR' or \
                comp.get('KeyPath') != row['File']:
            problems.append(f'{row["FileName"]} is not the key of a '
                            'component in INSTALLDIR')
        attributes = int(comp.get('Attributes', '0'))
        kept = PERMANENT | NEVER_OVERWRITE
        wanted = kept if row['FileName'] == 'Velmora.ini' else 0
        if attributes & kept != wanted:
            problems.append(f'{row["FileName"]}: component attributes '
                            f'{attributes:#x}, wanted {wanted:#x} of '
                            f'{kept:#x}')
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(['msiextract', '-C', out, msi], check=True,
                       capture_output=True)
        for name, data in packed.items():
            found = glob.glob(os.path.join(out, '**', name), recursive=True)
            if len(found) != 1:
                problems.append(f'msiextract gives {len(found)} of {name}')
                continue
            with open(found[0], 'rb') as f:
                if f.read() != data:
                    problems.append(f'{name} differs from the zip\'s')
    return problems


def upgrade_problems(msi, version):
    rows = sorted((r['VersionMin'], r['VersionMax'], r['Attributes'],
                   r['ActionProperty']) for r in table(msi, 'Upgrade')
                  if r['UpgradeCode'] == UPGRADE_CODE)
    # Older versions (up to this one, not included) are found and removed,
    # carrying their feature states over; newer ones (from this one, not
    # included) only found, for the launch condition to refuse.
    wanted = sorted([('', version, WIX_OLDER, 'WIX_UPGRADE_DETECTED'),
                     (version, '', WIX_NEWER, 'WIX_DOWNGRADE_DETECTED')])
    problems = []
    if rows != wanted:
        problems.append(f'Upgrade rows {rows}, not {wanted}')
    conditions = [r['Condition'] for r in table(msi, 'LaunchCondition')]
    if 'NOT WIX_DOWNGRADE_DETECTED' not in conditions:
        problems.append(f'no launch condition refuses a downgrade: '
                        f'{conditions}')
    search = {r['Property']: r['Signature_'] for r in table(msi, 'AppSearch')}
    locators = {r['Signature_']: r for r in table(msi, 'RegLocator')}
    registry = [r for r in table(msi, 'Registry') if r['Name'] == 'InstallDir']
    # The custom action writes Hibernate and NoTask there (src/setup).
    for prop, name in (('INSTALLDIR', 'InstallDir'),
                       ('VELMORA_LAST_HIBERNATE', 'Hibernate'),
                       ('VELMORA_LAST_NOTASK', 'NoTask')):
        found = locators.get(search.get(prop), {})
        if (found.get('Root'), found.get('Key'), found.get('Name')) != \
                ('2', 'Software\\Velmora', name):
            problems.append(f'{prop} is not read back from the registry: '
                            f'{found}')
    if [(r['Root'], r['Key'], r['Value']) for r in registry] != \
            [('2', 'Software\\Velmora', '[INSTALLDIR]')]:
        problems.append(f'the folder is not remembered: {registry}')
    return problems


def lock_problems(msi):
    rows = [(r['LockObject'], r['Table'], r['SDDLText'], r['Condition'])
            for r in table(msi, 'MsiLockPermissionsEx')]
    problems = []
    if rows != [('INSTALLDIR', 'CreateFolder', FOLDER_SDDL, '')]:
        problems.append(f'the folder is not locked as it should be: {rows}')
    folders = [(r['Directory_'], r['Component_'])
               for r in table(msi, 'CreateFolder')]
    if folders != [('INSTALLDIR', 'InstallDirValue')]:
        problems.append(f'no CreateFolder row for the lock: {folders}')
    return problems


def binary_problems(msi, setup_dll):
    # The table's names from its streams: exporting the Binary table would
    # write its data into the working folder.
    streams = subprocess.run(['msiinfo', 'streams', msi], check=True,
                             capture_output=True, text=True).stdout.split()
    names = [s[len('Binary.'):] for s in streams if s.startswith('Binary.')]
    if names != ['VelmoraSetup']:
        return [f'Binary table {names}, not the setup DLL alone']
    with tempfile.TemporaryDirectory() as out:
        path = os.path.join(out, 'dll')
        with open(path, 'wb') as f:
            subprocess.run(['msiinfo', 'extract', msi, 'Binary.VelmoraSetup'],
                           check=True, stdout=f)
        with open(path, 'rb') as a, open(setup_dll, 'rb') as b:
            if a.read() != b.read():
                return ['the Binary table\'s DLL is not velmora-setup.dll']
    return []


def task_problems(msi):
    def kind(value):
        # Impersonation means nothing outside the script: wixl sets the bit
        # on every action, Windows Installer reads it only in the script.
        value = int(value)
        if not value & DEFERRED:
            value &= ~NO_IMPERSONATE
        return value

    actions = {r['Action']: (kind(r['Type']), r['Source'], r['Target'])
               for r in table(msi, 'CustomAction')}
    problems = [f'custom action {name} is {actions.get(name)}, not {want}'
                for name, want in CUSTOM_ACTIONS.items()
                if actions.get(name) != want]
    extra = set(actions) - set(CUSTOM_ACTIONS)
    if extra:
        problems.append(f'unexpected custom actions {sorted(extra)}')
    rows = {r['Action']: r for r in table(msi, 'InstallExecuteSequence')}
    order = []
    for name, condition in SEQUENCE:
        row = rows.get(name)
        if row is None:
            problems.append(f'{name} is not in InstallExecuteSequence')
            continue
        if row['Condition'] != condition:
            problems.append(f'{name} runs on {row["Condition"]!r}, not '
                            f'{condition!r}')
        order.append((int(row['Sequence']), name))
    if [n for _, n in sorted(order)] != [n for n, _ in SEQUENCE if n in rows]:
        problems.append(f'actions run in the order {sorted(order)}')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--cpack', required=True)
    parser.add_argument('--build-dir', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--previous-version', required=True)
    parser.add_argument('--setup-dll', required=True)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([args.cpack, '-G', 'ZIP', '--config',
                    os.path.join(args.build_dir, 'CPackConfig.cmake'),
                    '-B', args.work], check=True, stdout=subprocess.DEVNULL)
    zips = glob.glob(os.path.join(args.work, '*.zip'))
    if len(zips) != 1:
        print(f'FAIL: {len(zips)} zip files made: {zips}')
        return 1
    msi = os.path.join(args.work, 'Velmora.msi')
    previous = os.path.join(args.work, 'Velmora-previous.msi')
    make_msi.make_msi(zips[0], args.version, msi, args.setup_dll)
    make_msi.make_msi(zips[0], args.previous_version, previous,
                      args.setup_dll)

    problems = (property_problems(msi, args.version) +
                file_problems(msi, zips[0]) +
                upgrade_problems(msi, args.version) +
                lock_problems(msi) +
                binary_problems(msi, args.setup_dll) +
                task_problems(msi))
    # The older package must differ only in what makes it older.
    old = {r['Property']: r['Value'] for r in table(previous, 'Property')}
    if old.get('ProductVersion') != args.previous_version:
        problems.append(f'the older package is {old.get("ProductVersion")}')
    for problem in problems:
        print(f'FAIL: {problem}')
    if not problems:
        print(f'ok: Velmora.msi {args.version} and {args.previous_version}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
