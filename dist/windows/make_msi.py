#!/usr/bin/env python3
"""Builds the Windows Installer package from the release zip.

    make_msi.py --zip Velmora-VERSION-win32.zip --version VERSION
                --setup-dll velmora-setup.dll --out Velmora-VERSION-win32.msi

The package holds the very files of the zip (unpacked into a temporary
folder), so that both carry the same bytes, but for the two task XML files
(the package registers the task itself), the icon Velmora.exe carries, for
"Apps & features" (make_icon.py), and the custom actions' DLL in its Binary
table. Debian's wixl builds it from Velmora.wxs beside this script; msibuild
then sets what wixl cannot say:

  - Velmora.ini's component is permanent and never overwritten, so that an
    upgrade and an uninstall both leave an edited file where it is;
  - HIBERNATE, NOTASK and INSTALLDIR are secure properties, passed on to the
    part of the installation that runs as SYSTEM even when Group Policy or
    Intune starts it;
  - the action that puts the task back runs when an installation is rolled
    back, and the one that forgets its copy when it succeeds (wixl knows
    neither rollback nor commit actions);
  - the installation folder is locked (MsiLockPermissionsEx): SYSTEM and
    administrators may change it, users only read and run it, whatever the
    folder above would let them inherit.

The ProductCode is derived from the UpgradeCode and the version: each
version is a product of its own (a major upgrade replaces it), and a
rebuild of one version is the same product, as detection rules expect.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import uuid
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_icon  # noqa: E402

WXS = os.path.join(HERE, 'Velmora.wxs')
# Never to change: every version of Velmora carries it, so that a newer one
# finds and replaces an older one, and detection rules find them all.
UPGRADE_CODE = 'D4DDE8C0-022B-4940-A64F-7DDF72D83F2A'

# Component attributes (the Component table's Attributes column).
PERMANENT = 0x10
NEVER_OVERWRITE = 0x80
# Custom actions of a DLL in the Binary table, in the script as SYSTEM, their
# return ignored: one in the rollback script, one in the commit script. wixl
# writes neither.
DLL, IGNORE_RETURN, ROLLBACK, COMMIT, DEFERRED, NO_IMPERSONATE = (
    1, 0x40, 0x100, 0x200, 0x400, 0x800)
ROLLBACK_DLL = DLL | IGNORE_RETURN | ROLLBACK | DEFERRED | NO_IMPERSONATE
COMMIT_DLL = DLL | IGNORE_RETURN | COMMIT | DEFERRED | NO_IMPERSONATE
SECURE_PROPERTIES = ('HIBERNATE', 'INSTALLDIR', 'NOTASK',
                     'VELMORA_LAST_HIBERNATE', 'VELMORA_LAST_NOTASK',
                     'WIX_DOWNGRADE_DETECTED', 'WIX_UPGRADE_DETECTED')
# The installation folder's access list, inherited by what it holds, and
# protected from what the folder above would pass on: full control for
# SYSTEM and Administrators, read and run for Users.
FOLDER_SDDL = 'D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)'
LOCK_TABLE = (
    'MsiLockPermissionsEx\tLockObject\tTable\tSDDLText\tCondition\r\n'
    's72\ts72\ts32\ts0\tS255\r\n'
    'MsiLockPermissionsEx\tMsiLockPermissionsEx\r\n'
    f'InstallDir\tINSTALLDIR\tCreateFolder\t{FOLDER_SDDL}\t\r\n')


class MsiError(Exception):
    pass


def product_code(version):
    """The ProductCode of `version`: the same for every build of it."""
    name = f'{UPGRADE_CODE} {version}'
    return str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), name)).upper()


def check_version(version):
    """Windows Installer compares three fields of at most 255, 255, 65535."""
    parts = version.split('.')
    limits = (255, 255, 65535)
    if not 1 <= len(parts) <= 3 or not all(p.isdigit() for p in parts) or \
            any(int(p) > limit for p, limit in zip(parts, limits)):
        raise MsiError(f'version {version!r} is not one Windows Installer '
                       'compares (major.minor.build, at most 255.255.65535)')


def run(argv, cwd=None):
    result = subprocess.run(argv, capture_output=True, text=True, cwd=cwd)
    if result.returncode != 0:
        raise MsiError(f'{argv[0]} failed ({result.returncode}):\n'
                       f'{result.stdout}{result.stderr}')


def make_msi(zip_path, version, out, setup_dll):
    check_version(version)
    with tempfile.TemporaryDirectory() as work:
        files = os.path.join(work, 'files')
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(files)
        # wixl looks for sources relative to the folder it runs in.
        with open(os.path.join(work, 'velmora.ico'), 'wb') as f:
            f.write(make_icon.icon_file())
        shutil.copyfile(setup_dll, os.path.join(work, 'velmora-setup.dll'))
        lock = os.path.join(work, 'MsiLockPermissionsEx.idt')
        with open(lock, 'w', newline='') as f:
            f.write(LOCK_TABLE)
        msi = os.path.join(work, 'Velmora.msi')
        run(['wixl', '--arch', 'x86', '--output', msi,
             '-D', f'Version={version}',
             '-D', f'UpgradeCode={UPGRADE_CODE}',
             '-D', f'ProductCode={product_code(version)}',
             '-D', 'SourceDir=files', '-D', 'Icon=velmora.ico',
             '-D', 'SetupDll=velmora-setup.dll', WXS],
            cwd=work)
        secure = ';'.join(SECURE_PROPERTIES)
        run(['msibuild', msi, '-q',
             'UPDATE `Component` SET `Attributes` = '
             f"{PERMANENT | NEVER_OVERWRITE} WHERE `Component` = 'VelmoraIni'",
             '-q',
             f"UPDATE `Property` SET `Value` = '{secure}' "
             "WHERE `Property` = 'SecureCustomProperties'",
             '-q',
             f'UPDATE `CustomAction` SET `Type` = {ROLLBACK_DLL} '
             "WHERE `Action` = 'VelmoraRestoreTask'",
             '-q',
             f'UPDATE `CustomAction` SET `Type` = {COMMIT_DLL} '
             "WHERE `Action` = 'VelmoraForgetTask'",
             '-i', lock])
        shutil.copyfile(msi, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--zip', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--setup-dll', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    try:
        make_msi(args.zip, args.version, args.out, args.setup_dll)
    except (MsiError, OSError, zipfile.BadZipFile) as error:
        print(f'make_msi: {error}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
