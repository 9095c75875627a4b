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

  the key and certificate, one of:
  VELMORA_SIGN_PKCS11_MODULE  a token's or an HSM's PKCS#11 module, with
  VELMORA_SIGN_PKCS11_KEY     the key's PKCS#11 URI ("pkcs11:token=...;
                              object=...;type=private") and the
                              certificate as VELMORA_SIGN_CERT (a file) or
  VELMORA_SIGN_PKCS11_CERT    its PKCS#11 URI; the key never leaves the
                              token (OpenSSL's pkcs11 engine, Debian's
                              libengine-pkcs11-openssl, or the one
                              VELMORA_SIGN_PKCS11_ENGINE names);
  VELMORA_SIGN_PKCS12         a PKCS#12 file with the certificate, its
                              chain and the private key;
  VELMORA_SIGN_CERT           the certificate (and chain), PEM or DER, with
  VELMORA_SIGN_KEY            its private key in a file;
  VELMORA_SIGN_PASSWORD       the token's PIN, or the password of the key
                              or PKCS#12 file, if any;
  and a time stamp:
  VELMORA_SIGN_TIMESTAMP      the address of an RFC 3161 time-stamping
                              server (several, separated by blanks, are
                              tried in turn), so that the signatures stay
                              valid after the certificate expires; a
                              signed release without one is refused,
  VELMORA_SIGN_NO_TIMESTAMP=1 unless this says so (a test build: its
                              signatures end with the certificate).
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


def default_pkcs11_engine():
    """OpenSSL's pkcs11 engine where this OpenSSL keeps its engines."""
    out = subprocess.run(['openssl', 'version', '-e'], capture_output=True,
                         text=True).stdout
    folder = out.split(':', 1)[1].strip().strip('"') if ':' in out else ''
    return os.path.join(folder, 'pkcs11.so') if folder else ''


def key_options(env):
    """osslsigncode's options for the key and certificate given in `env`;
    None when none is given."""
    pkcs12 = env.get('VELMORA_SIGN_PKCS12')
    cert, key = env.get('VELMORA_SIGN_CERT'), env.get('VELMORA_SIGN_KEY')
    module = env.get('VELMORA_SIGN_PKCS11_MODULE')
    token_key = env.get('VELMORA_SIGN_PKCS11_KEY')
    token_cert = env.get('VELMORA_SIGN_PKCS11_CERT')
    if sum(map(bool, (pkcs12, key, module or token_key))) > 1:
        raise ReleaseError('give one key: VELMORA_SIGN_PKCS11_MODULE with '
                           'VELMORA_SIGN_PKCS11_KEY, VELMORA_SIGN_PKCS12, or '
                           'VELMORA_SIGN_CERT with VELMORA_SIGN_KEY')
    if module or token_key or token_cert:
        if not (module and token_key):
            raise ReleaseError('VELMORA_SIGN_PKCS11_MODULE and '
                               'VELMORA_SIGN_PKCS11_KEY go together')
        if bool(cert) == bool(token_cert):
            raise ReleaseError('with a key on a token, give its certificate '
                               'as VELMORA_SIGN_CERT or '
                               'VELMORA_SIGN_PKCS11_CERT')
        engine = env.get('VELMORA_SIGN_PKCS11_ENGINE') or \
            default_pkcs11_engine()
        if not os.path.isfile(engine):
            raise ReleaseError(f'no OpenSSL pkcs11 engine at {engine!r}: '
                               'install libengine-pkcs11-openssl, or set '
                               'VELMORA_SIGN_PKCS11_ENGINE')
        return ['-pkcs11engine', engine, '-pkcs11module', module] + \
            (['-certs', cert] if cert else ['-pkcs11cert', token_cert]) + \
            ['-key', token_key]
    if pkcs12 and cert:
        raise ReleaseError('give VELMORA_SIGN_PKCS12 or VELMORA_SIGN_CERT '
                           'with VELMORA_SIGN_KEY, not both')
    if bool(cert) != bool(key):
        raise ReleaseError('VELMORA_SIGN_CERT and VELMORA_SIGN_KEY go '
                           'together')
    if pkcs12:
        return ['-pkcs12', pkcs12]
    if cert:
        return ['-certs', cert, '-key', key]
    return None


def timestamp_options(env):
    """-ts for each time-stamping server; nothing only when the release
    says it goes without."""
    servers = env.get('VELMORA_SIGN_TIMESTAMP', '').split()
    if servers:
        return [option for server in servers for option in ('-ts', server)]
    if env.get('VELMORA_SIGN_NO_TIMESTAMP') == '1':
        return []
    raise ReleaseError('a signed release needs a time stamp, or its '
                       'signatures end with the certificate: set '
                       'VELMORA_SIGN_TIMESTAMP to an RFC 3161 server, or, '
                       'for a test build, VELMORA_SIGN_NO_TIMESTAMP=1')


def signing_options(env, work):
    """osslsigncode's options for the key, certificate and time stamp given
    in `env`; None when no key is given. A password goes through a file in
    `work`, never on a command line that other users can list."""
    options = key_options(env)
    if options is None:
        return None
    stamp = timestamp_options(env)
    if env.get('VELMORA_SIGN_PASSWORD'):
        password = os.path.join(work, 'password')
        fd = os.open(password, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, 'w') as f:
            f.write(env['VELMORA_SIGN_PASSWORD'])
        options += ['-readpass', password]
    return options + stamp + ['-h', 'sha256', '-n', DESCRIPTION]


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
