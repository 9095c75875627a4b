#!/usr/bin/env python3
"""Makes the Windows release from the zip CPack made: the zip, the Windows
Installer package and SHA256SUMS, signed when a certificate is given.

    release.py --zip Velmora-VERSION-win32.zip --version VERSION
               --setup-dll velmora-setup.dll --out DIR

Unsigned (the default) the zip is copied unchanged, so that it stays the
reproducible one. With a certificate in the environment, osslsigncode signs
Velmora.exe and velmora-check.exe inside the zip (every entry keeps its
name, order, time and attributes) and the custom actions' DLL, the package
is built from that zip and that DLL, so it carries them signed, and is
signed in turn:

  VELMORA_SIGN_PKCS12    a PKCS#12 file with the certificate, its chain and
                         the private key, or
  VELMORA_SIGN_CERT      the certificate (and chain), PEM or DER, with
  VELMORA_SIGN_KEY       its private key;
  VELMORA_SIGN_PASSWORD  the password of the key or PKCS#12 file, if any;
  VELMORA_SIGN_TIMESTAMP the address of an RFC 3161 time-stamping server, so
                         that signatures stay valid after the certificate
                         expires (optional; needs the network).
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_msi  # noqa: E402

PROGRAMS = ('Velmora.exe', 'velmora-check.exe')
DESCRIPTION = 'Velmora'


class ReleaseError(Exception):
    pass


def signing_options(env, work):
    """osslsigncode's options for the certificate given in `env`; None when
    none is given. A password goes through a file in `work`, never on a
    command line that other users can list."""
    pkcs12 = env.get('VELMORA_SIGN_PKCS12')
    cert, key = env.get('VELMORA_SIGN_CERT'), env.get('VELMORA_SIGN_KEY')
    if pkcs12 and (cert or key):
        raise ReleaseError('give VELMORA_SIGN_PKCS12 or VELMORA_SIGN_CERT '
                           'with VELMORA_SIGN_KEY, not both')
    if bool(cert) != bool(key):
        raise ReleaseError('VELMORA_SIGN_CERT and VELMORA_SIGN_KEY go '
                           'together')
    if pkcs12:
        options = ['-pkcs12', pkcs12]
    elif cert:
        options = ['-certs', cert, '-key', key]
    else:
        return None
    if env.get('VELMORA_SIGN_PASSWORD'):
        password = os.path.join(work, 'password')
        fd = os.open(password, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, 'w') as f:
            f.write(env['VELMORA_SIGN_PASSWORD'])
        options += ['-readpass', password]
    if env.get('VELMORA_SIGN_TIMESTAMP'):
        options += ['-ts', env['VELMORA_SIGN_TIMESTAMP']]
    return options + ['-h', 'sha256', '-n', DESCRIPTION]


def sign(options, path):
    signed = path + '.signed'
    result = subprocess.run(['osslsigncode', 'sign'] + options +
                            ['-in', path, '-out', signed],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise ReleaseError(f'osslsigncode could not sign '
                           f'{os.path.basename(path)}:\n{result.stdout}'
                           f'{result.stderr}')
    os.replace(signed, path)


def sign_zip(options, source, target, work):
    """Writes `source` to `target` with its programs signed."""
    with zipfile.ZipFile(source) as z_in, \
            zipfile.ZipFile(target, 'w') as z_out:
        for info in z_in.infolist():
            data = z_in.read(info)
            if info.filename in PROGRAMS:
                path = os.path.join(work, info.filename)
                with open(path, 'wb') as f:
                    f.write(data)
                sign(options, path)
                with open(path, 'rb') as f:
                    data = f.read()
            z_out.writestr(info, data, compress_type=info.compress_type)


def release(zip_path, version, out, env, setup_dll):
    name = os.path.basename(zip_path)
    if not name.endswith('.zip'):
        raise ReleaseError(f'{name} is not a zip')
    os.makedirs(out, exist_ok=True)
    zip_out = os.path.join(out, name)
    msi_out = os.path.join(out, name[:-len('.zip')] + '.msi')
    with tempfile.TemporaryDirectory() as work:
        options = signing_options(env, work)
        dll = os.path.join(work, 'velmora-setup.dll')
        shutil.copyfile(setup_dll, dll)
        if options:
            sign_zip(options, zip_path, zip_out, work)
            sign(options, dll)
        else:
            shutil.copyfile(zip_path, zip_out)
        make_msi.make_msi(zip_out, version, msi_out, dll)
        if options:
            sign(options, msi_out)
    sums = ''
    for path in (zip_out, msi_out):
        with open(path, 'rb') as f:
            sums += f'{hashlib.sha256(f.read()).hexdigest()}  ' \
                    f'{os.path.basename(path)}\n'
    with open(os.path.join(out, 'SHA256SUMS'), 'w') as f:
        f.write(sums)
    return zip_out, msi_out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--zip', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--setup-dll', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    try:
        for path in release(args.zip, args.version, args.out, os.environ,
                            args.setup_dll):
            print(path)
    except (ReleaseError, make_msi.MsiError, OSError,
            zipfile.BadZipFile) as error:
        print(f'release: {error}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
