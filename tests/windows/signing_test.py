#!/usr/bin/env python3
"""Signs a release with a throwaway certificate and checks the signatures.

    signing_test.py --zip Velmora-VERSION-win32.zip --version VERSION
                    --setup-dll velmora-setup.dll

Makes a certificate authority and a code-signing certificate of its own with
openssl, then runs dist/windows/release.py on the zip CPack made:

  - unsigned (no certificate in the environment): the zip is the one CPack
    made, byte for byte, and its programs carry no signature;
  - with the certificate and key as PEM files, and as a PKCS#12 file with a
    password: osslsigncode verify, trusting the throwaway authority, accepts
    Velmora.exe and velmora-check.exe in the zip, the same two in the MSI,
    and the MSI itself; the zip keeps its entries' names, order and times;
    and the same signatures are refused when another authority is the one
    trusted.
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'dist', 'windows'))
import release  # noqa: E402

PROGRAMS = release.PROGRAMS
PASSWORD = 'throwaway password'


def openssl(*argv, cwd):
    subprocess.run(['openssl'] + list(argv), cwd=cwd, check=True,
                   capture_output=True)


def make_authority(folder, name):
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes',
            '-keyout', f'{name}.key', '-out', f'{name}.pem', '-days', '2',
            '-subj', f'/CN=Velmora test authority {name}',
            '-addext', 'basicConstraints=critical,CA:TRUE',
            '-addext', 'keyUsage=critical,keyCertSign,cRLSign', cwd=folder)
    return os.path.join(folder, f'{name}.pem')


def make_signer(folder):
    with open(os.path.join(folder, 'signer.ext'), 'w') as f:
        f.write('basicConstraints=CA:FALSE\n'
                'keyUsage=critical,digitalSignature\n'
                'extendedKeyUsage=codeSigning\n')
    openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'signer.key',
            '-out', 'signer.csr', '-subj', '/CN=Velmora test publisher',
            cwd=folder)
    openssl('x509', '-req', '-in', 'signer.csr', '-CA', 'ca.pem',
            '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'signer.pem',
            '-days', '2', '-extfile', 'signer.ext', cwd=folder)
    openssl('pkcs12', '-export', '-in', 'signer.pem', '-inkey', 'signer.key',
            '-certfile', 'ca.pem', '-out', 'signer.p12',
            '-passout', f'pass:{PASSWORD}', cwd=folder)


def verify(path, authority):
    return subprocess.run(['osslsigncode', 'verify', '-CAfile', authority,
                           '-in', path], capture_output=True,
                          text=True).returncode == 0


def extract_zip(zip_path, folder):
    with zipfile.ZipFile(zip_path) as z:
        for name in PROGRAMS:
            z.extract(name, folder)
    return [os.path.join(folder, name) for name in PROGRAMS]


def extract_msi(msi, folder):
    """The programs the package installs, and its custom actions' DLL."""
    subprocess.run(['msiextract', '-C', folder, msi], check=True,
                   capture_output=True)
    dll = os.path.join(folder, 'velmora-setup.dll')
    with open(dll, 'wb') as f:
        subprocess.run(['msiinfo', 'extract', msi, 'Binary.VelmoraSetup'],
                       check=True, stdout=f)
    return [p for name in PROGRAMS
            for p in glob.glob(os.path.join(folder, '**', name),
                               recursive=True)] + [dll]


def entries(zip_path):
    with zipfile.ZipFile(zip_path) as z:
        return [(i.filename, i.date_time, i.external_attr)
                for i in z.infolist()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--zip', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--setup-dll', required=True)
    args = parser.parse_args()
    problems = []

    def expect(what, ok):
        print(f'{"ok  " if ok else "FAIL"} {what}')
        if not ok:
            problems.append(what)

    with tempfile.TemporaryDirectory() as work:
        keys = os.path.join(work, 'keys')
        os.makedirs(keys)
        authority = make_authority(keys, 'ca')
        other = make_authority(keys, 'other')
        make_signer(keys)

        out = os.path.join(work, 'unsigned')
        zip_out, msi_out = release.release(args.zip, args.version, out, {},
                                            args.setup_dll)
        with open(zip_out, 'rb') as a, open(args.zip, 'rb') as b:
            expect('unsigned: the zip is the one CPack made', a.read() ==
                   b.read())
        programs = extract_zip(zip_out, os.path.join(out, 'x'))
        expect('unsigned: no program carries a signature',
               not any(verify(p, authority) for p in programs))

        cases = {
            'PEM certificate and key': {
                'VELMORA_SIGN_CERT': os.path.join(keys, 'signer.pem'),
                'VELMORA_SIGN_KEY': os.path.join(keys, 'signer.key')},
            'PKCS#12 with a password': {
                'VELMORA_SIGN_PKCS12': os.path.join(keys, 'signer.p12'),
                'VELMORA_SIGN_PASSWORD': PASSWORD},
        }
        for i, (case, env) in enumerate(cases.items()):
            out = os.path.join(work, f'signed-{i}')
            zip_out, msi_out = release.release(args.zip, args.version, out,
                                               env, args.setup_dll)
            in_zip = extract_zip(zip_out, os.path.join(out, 'zip'))
            in_msi = extract_msi(msi_out, os.path.join(out, 'msi'))
            signed = in_zip + in_msi + [msi_out]
            expect(f'{case}: {len(signed)} files, all accepted by '
                   'osslsigncode verify',
                   len(signed) == 6 and all(verify(p, authority)
                                            for p in signed))
            expect(f'{case}: refused when another authority is trusted',
                   not any(verify(p, other) for p in signed))
            expect(f'{case}: the zip keeps its entries\' names, order, '
                   'times and attributes',
                   entries(zip_out) == entries(args.zip))
        try:
            release.release(args.zip, args.version, os.path.join(work, 'x'),
                            {'VELMORA_SIGN_CERT': cases[
                                'PEM certificate and key'][
                                'VELMORA_SIGN_CERT']}, args.setup_dll)
            expect('a certificate without its key is refused', False)
        except release.ReleaseError:
            expect('a certificate without its key is refused', True)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
