#!/usr/bin/env python3
"""Signs a release with throwaway keys and checks the signatures.

    signing_test.py --zip Velmora-VERSION-win32.zip --version VERSION
                    --setup-dll velmora-setup.dll

Makes a certificate authority and a code-signing certificate of its own with
openssl, a time-stamping authority answering RFC 3161 requests on this
machine (openssl ts behind a small HTTP server: no network), and a SoftHSM2
token holding the signing key (its key file deleted once imported, so that
only the token can sign). Then runs dist/windows/release.py on the zip CPack
made:

  - unsigned (no key in the environment): the zip is the one CPack made,
    byte for byte, and its programs carry no signature;
  - with the key as PEM files and a time stamp, as a PKCS#12 file with a
    password and VELMORA_SIGN_NO_TIMESTAMP=1, and on the token through
    PKCS#11 with its PIN and a time stamp: osslsigncode verify, trusting the
    throwaway authorities, accepts Velmora.exe and velmora-check.exe in the
    zip, the same two in the MSI, the custom actions' DLL in its Binary
    table, and the MSI itself, time-stamped as asked; the zip keeps its
    entries' names, order, times and attributes; and the same signatures
    are refused when another authority is the one trusted;
  - refused: a signed release without a time stamp or the switch that
    allows it, and keys given wrongly.
"""

import argparse
import glob
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'dist', 'windows'))
import release  # noqa: E402

PROGRAMS = release.PROGRAMS
PASSWORD = 'throwaway password'
PIN = '4321'
SOFTHSM2 = '/usr/lib/softhsm/libsofthsm2.so'
TOKEN_KEY = 'pkcs11:token=Velmora%20test;object=release;type=private'
STAMPED = 'Timestamp Server Signature verification: ok'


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


def make_time_stamper(folder):
    """A time-stamping authority's certificate, key and openssl ts
    configuration."""
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes',
            '-keyout', 'tsa.key', '-out', 'tsa.pem', '-days', '2',
            '-subj', '/CN=Velmora test time-stamping authority',
            '-addext', 'keyUsage=critical,digitalSignature',
            '-addext', 'extendedKeyUsage=critical,timeStamping', cwd=folder)
    with open(os.path.join(folder, 'tsa.cnf'), 'w') as f:
        f.write('[tsa]\ndefault_tsa = velmora\n[velmora]\n'
                f'serial = {os.path.join(folder, "tsa.serial")}\n'
                'crypto_device = builtin\nsigner_digest = sha256\n'
                'default_policy = 1.2.3.4.1\ndigests = sha256\n'
                'accuracy = secs:1\ness_cert_id_alg = sha256\n')
    with open(os.path.join(folder, 'tsa.serial'), 'w') as f:
        f.write('01\n')
    return os.path.join(folder, 'tsa.pem')


class TimeStamper(http.server.BaseHTTPRequestHandler):
    """Answers an RFC 3161 request with openssl ts -reply."""
    folder = None

    def do_POST(self):
        query = self.rfile.read(int(self.headers['Content-Length']))
        with tempfile.TemporaryDirectory() as work:
            request = os.path.join(work, 'request')
            reply = os.path.join(work, 'reply')
            with open(request, 'wb') as f:
                f.write(query)
            made = subprocess.run(
                ['openssl', 'ts', '-reply', '-config', 'tsa.cnf',
                 '-queryfile', request, '-signer', 'tsa.pem', '-inkey',
                 'tsa.key', '-out', reply], cwd=self.folder,
                capture_output=True)
            data = b''
            if made.returncode == 0:
                with open(reply, 'rb') as f:
                    data = f.read()
        self.send_response(200 if data else 500)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def make_token(folder):
    """A SoftHSM2 token of its own (SOFTHSM2_CONF, in `folder`) holding the
    signer's key; the key file is deleted once the token has it."""
    tokens = os.path.join(folder, 'tokens')
    os.makedirs(tokens)
    conf = os.path.join(folder, 'softhsm2.conf')
    with open(conf, 'w') as f:
        f.write(f'directories.tokendir = {tokens}\n'
                'objectstore.backend = file\nlog.level = ERROR\n')
    os.environ['SOFTHSM2_CONF'] = conf
    openssl('pkcs8', '-topk8', '-nocrypt', '-in', 'signer.key',
            '-out', 'token.p8', cwd=folder)
    for argv in (['--init-token', '--free', '--label', 'Velmora test',
                  '--pin', PIN, '--so-pin', '87654321'],
                 ['--import', 'token.p8', '--token', 'Velmora test',
                  '--label', 'release', '--id', '01', '--pin', PIN]):
        subprocess.run(['softhsm2-util'] + argv, cwd=folder, check=True,
                       capture_output=True)
    os.remove(os.path.join(folder, 'token.p8'))


def verify(path, authority, time_stamper=None):
    """osslsigncode verify's output when it accepts `path`, None when not."""
    argv = ['osslsigncode', 'verify', '-CAfile', authority]
    if time_stamper:
        argv += ['-TSA-CAfile', time_stamper]
    result = subprocess.run(argv + ['-in', path], capture_output=True,
                            text=True)
    return result.stdout if result.returncode == 0 else None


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


def signed_release(args, out, env):
    """The release signed as `env` says: its zip, its MSI and every signed
    file (the zip's programs, the MSI's and its DLL, the MSI)."""
    zip_out, msi_out = release.release(args.zip, args.version, out, env,
                                       args.setup_dll)
    return zip_out, (extract_zip(zip_out, os.path.join(out, 'zip')) +
                     extract_msi(msi_out, os.path.join(out, 'msi')) +
                     [msi_out])


def refused(args, work, env):
    """release.py's reason for refusing `env`; None if it signs."""
    try:
        release.release(args.zip, args.version, os.path.join(work, 'x'), env,
                        args.setup_dll)
    except release.ReleaseError as error:
        return str(error)
    finally:
        shutil.rmtree(os.path.join(work, 'x'), ignore_errors=True)
    return None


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
        time_stamper = make_time_stamper(keys)
        make_token(keys)
        TimeStamper.folder = keys
        server = http.server.HTTPServer(('127.0.0.1', 0), TimeStamper)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        stamp = f'http://127.0.0.1:{server.server_address[1]}/'
        try:
            cases(args, work, keys, authority, other, time_stamper, stamp,
                  expect)
        finally:
            server.shutdown()
    return 1 if problems else 0


def cases(args, work, keys, authority, other, time_stamper, stamp, expect):
    out = os.path.join(work, 'unsigned')
    zip_out, _ = release.release(args.zip, args.version, out, {},
                                 args.setup_dll)
    with open(zip_out, 'rb') as a, open(args.zip, 'rb') as b:
        expect('unsigned: the zip is the one CPack made', a.read() == b.read())
    programs = extract_zip(zip_out, os.path.join(out, 'x'))
    expect('unsigned: no program carries a signature',
           not any(verify(p, authority) for p in programs))

    cert = os.path.join(keys, 'signer.pem')
    signed_cases = {
        'PEM certificate and key, time-stamped': ({
            'VELMORA_SIGN_CERT': cert,
            'VELMORA_SIGN_KEY': os.path.join(keys, 'signer.key'),
            'VELMORA_SIGN_TIMESTAMP': stamp}, True),
        'PKCS#12 with a password, VELMORA_SIGN_NO_TIMESTAMP=1': ({
            'VELMORA_SIGN_PKCS12': os.path.join(keys, 'signer.p12'),
            'VELMORA_SIGN_PASSWORD': PASSWORD,
            'VELMORA_SIGN_NO_TIMESTAMP': '1'}, False),
        'PKCS#11, the key on a SoftHSM2 token, time-stamped': ({
            'VELMORA_SIGN_PKCS11_MODULE': SOFTHSM2,
            'VELMORA_SIGN_PKCS11_KEY': TOKEN_KEY,
            'VELMORA_SIGN_CERT': cert,
            'VELMORA_SIGN_PASSWORD': PIN,
            'VELMORA_SIGN_TIMESTAMP': stamp}, True),
    }
    for i, (case, (env, stamped)) in enumerate(signed_cases.items()):
        zip_out, signed = signed_release(args, os.path.join(work, f's{i}'),
                                         env)
        outputs = [verify(p, authority, time_stamper) for p in signed]
        expect(f'{case}: {len(signed)} files, all accepted by osslsigncode '
               'verify', len(signed) == 6 and all(outputs))
        expect(f'{case}: ' + ('each time-stamped' if stamped else
                              'none time-stamped'),
               all(o and (STAMPED in o) == stamped for o in outputs))
        expect(f'{case}: refused when another authority is trusted',
               not any(verify(p, other, time_stamper) for p in signed))
        expect(f'{case}: the zip keeps its entries\' names, order, times '
               'and attributes', entries(zip_out) == entries(args.zip))

    pem = {'VELMORA_SIGN_CERT': cert,
           'VELMORA_SIGN_KEY': os.path.join(keys, 'signer.key')}
    token = {'VELMORA_SIGN_PKCS11_MODULE': SOFTHSM2,
             'VELMORA_SIGN_PKCS11_KEY': TOKEN_KEY, 'VELMORA_SIGN_PASSWORD': PIN,
             'VELMORA_SIGN_TIMESTAMP': stamp}
    refusals = {
        'a signed release without a time stamp':
            (pem, 'VELMORA_SIGN_NO_TIMESTAMP=1'),
        'the switch spelt otherwise':
            (dict(pem, VELMORA_SIGN_NO_TIMESTAMP='yes'),
             'VELMORA_SIGN_TIMESTAMP'),
        'a certificate without its key':
            ({'VELMORA_SIGN_CERT': cert, 'VELMORA_SIGN_NO_TIMESTAMP': '1'},
             'go together'),
        'a PKCS#12 file and a key on a token':
            (dict(token, VELMORA_SIGN_PKCS12='x.p12'), 'give one key'),
        'a token\'s module without the key\'s URI':
            ({'VELMORA_SIGN_PKCS11_MODULE': SOFTHSM2,
              'VELMORA_SIGN_CERT': cert}, 'go together'),
        'a key on a token without its certificate':
            (token, 'give its certificate'),
        'a missing pkcs11 engine':
            (dict(token, VELMORA_SIGN_CERT=cert,
                  VELMORA_SIGN_PKCS11_ENGINE='/nonexistent/pkcs11.so'),
             'no OpenSSL pkcs11 engine'),
    }
    for what, (env, reason) in refusals.items():
        why = refused(args, work, env)
        expect(f'refused: {what} ({why})', why is not None and reason in why)


if __name__ == '__main__':
    sys.exit(main())
