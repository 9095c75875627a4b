#!/usr/bin/env bash
# The package's autopkgtest (debian/tests) run by autopkgtest itself, in a
# throw-away root: a minimal Debian 12 root unpacked into a temporary
# folder, used through autopkgtest's chroot back end, in mount and process
# namespaces of its own (its /proc shows only its own processes). The
# package is installed there; nothing is installed on this machine, and the
# folder is deleted afterwards. (autopkgtest-virt-unshare would do the same
# without root, but needs subordinate ids for the user in /etc/subuid.)
#
# The root comes from mmdebstrap, with this machine's own apt sources (read
# in place, never copied), holding the package's dependencies and the
# tests', so that installing the package needs no download. It is made once
# and kept in $VELMORA_CACHE/autopkgtest (default /var/cache/velmora).
#
# Usage: tests/package/autopkgtest.sh DEB DSC
set -euo pipefail
deb=$(realpath "$1")
dsc=$(realpath "$2")
suite=bookworm
# dpkg-dev and apt-utils: autopkgtest asks for dpkg-source and
# apt-ftparchive in the testbed.
packages=python3,libsystemd0,polkitd,libpcre2-16-0,libstdc++6,libgcc-s1,dpkg-dev,apt-utils

cache=${VELMORA_CACHE:-/var/cache/velmora}/autopkgtest
mkdir -p "$cache"
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] && grep -qw "$suite" "$file" && sources+=("$file")
done
[[ ${#sources[@]} -gt 0 ]] || {
  echo "no apt source for $suite in /etc/apt" >&2
  exit 1
}
key=$( (echo "$suite $packages" && cat "${sources[@]}") | sha256sum | cut -c1-16)
tarball=$cache/$suite-$key.tar
exec 9>"$cache/$suite-$key.lock"
flock 9
if [[ ! -f $tarball ]]; then
  echo "Making the $suite root for autopkgtest (once, kept in $cache)..." >&2
  PATH=/usr/sbin:/usr/bin:/sbin:/bin mmdebstrap --variant=minbase --format=tar \
    --include="$packages" "$suite" "$tarball.part" "${sources[@]}" \
    >"$cache/mmdebstrap.log" 2>&1 || {
    tail -n 20 "$cache/mmdebstrap.log" >&2
    exit 1
  }
  mv "$tarball.part" "$tarball"
fi
flock -u 9

# The source unpacked here, where dpkg-source is, so that the root needs
# nothing but the package's dependencies and the tests'.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-source --no-check -x "$dsc" "$work/source" >/dev/null
mkdir "$work/root"
tar -C "$work/root" -xf "$tarball"
unshare --mount --pid --fork --propagation private sh -c '
  mount -t proc proc "$1/proc" &&
  mount -t devpts -o newinstance devpts "$1/dev/pts" &&
  exec autopkgtest --no-built-binaries "$2" "$3//" -- chroot "$1"' \
  sh "$work/root" "$deb" "$work/source"
