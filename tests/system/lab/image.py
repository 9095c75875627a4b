"""The guest's disk image: Debian 12 built with mmdebstrap from this machine's
own apt sources, its kernel and initrd beside it, cached under a key of every
input so that a later run, or another clone, reuses it.

    python3 -m lab.image [--cache DIR] [--extra-packages PKG...]

prints the folder of the image, building it first when needed.
"""

import argparse
import contextlib
import fcntl
import glob
import hashlib
import json
import os
import shutil
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = 'bookworm'
ARCHITECTURES = ('amd64', 'i386')

# What the cases need in the guest; the libraries of the packages under test
# are added by the caller (their Depends).
PACKAGES = (
    # init, logind, the journal, systemd-inhibit, loginctl
    'systemd', 'systemd-sysv', 'udev', 'libpam-systemd',
    'dbus',
    # JavaScript rules, for the lab's own rule and the package's
    'polkitd',
    'linux-image-amd64', 'initramfs-tools',
    # useradd, agetty's login, ps
    'passwd', 'login', 'procps',
    # the guest agent and the Windows test driver
    'python3',
    # 32-bit Wine for the shipped 32-bit programs
    'wine32:i386',
)

# Files whose content shapes the image: a change to any rebuilds it.
BUILDER_FILES = ('image.py', 'image_setup.sh', 'initramfs_setup.sh')

# Images not used for this long are removed when another one is built.
UNUSED_DAYS = 14


def cache_root(explicit=None):
    """--cache, or $VELMORA_LAB_CACHE, or lab/ in the project's cache
    ($VELMORA_CACHE, /var/cache/velmora by default), outside any clone."""
    project = os.environ.get('VELMORA_CACHE') or '/var/cache/velmora'
    return os.path.abspath(explicit or os.environ.get('VELMORA_LAB_CACHE')
                           or os.path.join(project, 'lab'))


def apt_source_files():
    """The host's active apt source files that serve SUITE, read in place:
    their addresses are handed to mmdebstrap, never copied anywhere."""
    candidates = []
    if os.path.isfile('/etc/apt/sources.list'):
        candidates.append('/etc/apt/sources.list')
    candidates += sorted(glob.glob('/etc/apt/sources.list.d/*.list'))
    candidates += sorted(glob.glob('/etc/apt/sources.list.d/*.sources'))
    chosen = []
    for path in candidates:
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = [l.split('#', 1)[0] for l in f]
        if any(SUITE in l.split() or any(w.startswith(SUITE + '-')
                                         for w in l.split())
               for l in lines):
            chosen.append(path)
    if not chosen:
        raise SystemExit(f'no apt source for {SUITE} in /etc/apt')
    return chosen


def image_key(packages, sources):
    digest = hashlib.sha256()

    def add(label, data):
        digest.update(label.encode() + b'\0' + data + b'\0')

    add('suite', SUITE.encode())
    add('architectures', ' '.join(ARCHITECTURES).encode())
    add('packages', ' '.join(sorted(set(packages))).encode())
    for name in BUILDER_FILES:
        with open(os.path.join(HERE, name), 'rb') as f:
            add(name, f.read())
    for path in sources:
        with open(path, 'rb') as f:
            add('source', f.read())
    return digest.hexdigest()[:20]


def log(message):
    print(f'[image] {message}', flush=True)


def build(folder, packages, sources, work, debs):
    """Bootstraps the root into `work`, then makes the image files in
    `folder`; the packages downloaded are kept in `debs` for the next
    build."""
    root = os.path.join(work, 'root')
    os.makedirs(debs, exist_ok=True)
    started = time.monotonic()
    command = [
        'mmdebstrap', '--mode=root', '--variant=minbase',
        '--architectures=' + ','.join(ARCHITECTURES),
        '--include=' + ','.join(sorted(set(packages))),
        '--aptopt=APT::Install-Recommends "false"',
        '--dpkgopt=path-exclude=/usr/share/doc/*',
        '--dpkgopt=path-exclude=/usr/share/man/*',
        '--dpkgopt=path-exclude=/usr/share/locale/*',
        # dpkg without fsync: the image is made from the result afterwards.
        '--hook-dir=/usr/share/mmdebstrap/hooks/eatmydata',
        # Packages downloaded once are kept beside the images.
        '--skip=essential/unlink',
        '--setup-hook=mkdir -p "$1"/var/cache/apt/archives',
        f'--setup-hook=sync-in {debs} /var/cache/apt/archives/',
        # Set before the kernel is installed, which makes the initrd: only
        # the drivers of the root and swap disks (a small initrd is quick to
        # make and to boot), and resume from the swap disk.
        '--setup-hook=' + os.path.join(HERE, 'initramfs_setup.sh'),
        f'--customize-hook=sync-out /var/cache/apt/archives {debs}',
        '--customize-hook=rm -f "$1"/var/cache/apt/archives/*.deb',
        '--customize-hook=' + os.path.join(HERE, 'image_setup.sh'),
        SUITE, root] + sources
    # Its steps, each with the time it started, show where the time goes.
    output = []
    # Debian's own tools only: mmdebstrap's helpers are Python scripts, and
    # a Python of the user's on PATH would run them (slowly, through its
    # shims) instead of Debian's.
    env = dict(os.environ, PATH='/usr/sbin:/usr/bin:/sbin:/bin')
    proc = subprocess.Popen(command, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True,
                            errors='replace', env=env)
    for line in proc.stdout:
        stamped = f'{time.monotonic() - started:6.0f} s  {line.rstrip()}'
        output.append(stamped)
        if line.startswith('I: '):
            log(stamped)
    if proc.wait() != 0:
        print('\n'.join(output[-80:]))
        raise SystemExit(f'mmdebstrap failed with {proc.returncode}')
    log(f'root file system bootstrapped in {time.monotonic() - started:.0f} s')

    # mmdebstrap's clean-up empties /etc/machine-id; an empty one would make
    # each boot a first boot.
    with open(os.path.join(root, 'etc/machine-id'), 'w') as f:
        f.write(hashlib.md5(os.path.basename(folder).encode()).hexdigest()
                + '\n')
    kernels = sorted(glob.glob(os.path.join(root, 'boot/vmlinuz-*')))
    initrds = sorted(glob.glob(os.path.join(root, 'boot/initrd.img-*')))
    if len(kernels) != 1 or len(initrds) != 1:
        raise SystemExit(f'expected one kernel and initrd: {kernels} {initrds}')
    os.makedirs(folder)
    shutil.copyfile(kernels[0], os.path.join(folder, 'vmlinuz'))
    shutil.copyfile(initrds[0], os.path.join(folder, 'initrd.img'))
    versions = subprocess.run(
        ['chroot', root, 'dpkg-query', '-W', '-f=${Package}:${Architecture} '
         '${Version}\n'], check=True, capture_output=True, text=True).stdout

    started = time.monotonic()
    used = int(subprocess.run(['du', '-sb', root], check=True,
                              capture_output=True, text=True).stdout.split()[0])
    # Room for the packages, the Wine prefix and the journal; the file is
    # sparse, and the guest writes into an overlay anyway.
    size_mib = used * 5 // 4 // 2**20 + 1024
    image = os.path.join(folder, 'root.img')
    subprocess.run(['mkfs.ext4', '-q', '-F', '-L', 'velmora-root', '-m', '0',
                    '-d', root, image, f'{size_mib}M'], check=True,
                   stdout=subprocess.DEVNULL)
    log(f'root.img ({size_mib} MiB, {used // 2**20} MiB used) made in '
        f'{time.monotonic() - started:.0f} s')
    with open(os.path.join(folder, 'packages.txt'), 'w') as f:
        f.write(versions)


def ensure(cache=None, extra_packages=()):
    """The folder holding root.img, vmlinuz and initrd.img, built if
    missing."""
    cache = cache_root(cache)
    packages = list(PACKAGES) + list(extra_packages)
    sources = apt_source_files()
    key = image_key(packages, sources)
    images = os.path.join(cache, 'images')
    folder = os.path.join(images, key)
    os.makedirs(images, exist_ok=True)
    with open(os.path.join(cache, 'lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isfile(os.path.join(folder, 'complete')):
            log(f'cached: {folder}')
        else:
            started = time.monotonic()
            log(f'building {folder}')
            shutil.rmtree(folder, ignore_errors=True)
            work = os.path.join(cache, 'work-' + key)
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            try:
                build(folder, packages, sources, work,
                      os.path.join(cache, 'debs'))
            finally:
                shutil.rmtree(work, ignore_errors=True)
            with open(os.path.join(folder, 'inputs.json'), 'w') as f:
                json.dump({'suite': SUITE, 'architectures': ARCHITECTURES,
                           'packages': sorted(set(packages)),
                           'apt_sources': sources}, f, indent=1)
            open(os.path.join(folder, 'complete'), 'w').close()
            log(f'built in {time.monotonic() - started:.0f} s')
            prune(images, keep=key)
        os.utime(os.path.join(folder, 'complete'))
    return folder


def prune(images, keep):
    now = time.time()
    for entry in os.listdir(images):
        marker = os.path.join(images, entry, 'complete')
        if entry == keep:
            continue
        with contextlib.suppress(OSError):
            if now - os.stat(marker).st_mtime < UNUSED_DAYS * 86400:
                continue
        log(f'removing unused image {entry}')
        shutil.rmtree(os.path.join(images, entry), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--cache')
    parser.add_argument('--extra-packages', nargs='*', default=())
    args = parser.parse_args()
    print(ensure(args.cache, args.extra_packages))


if __name__ == '__main__':
    main()
