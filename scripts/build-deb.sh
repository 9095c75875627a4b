#!/usr/bin/env bash
# Builds the Debian package with `dpkg-buildpackage -us -uc -b`, and the
# source package with `dpkg-buildpackage -S` (from an orig tarball of the
# tree without debian/), in a copy of the tree in a temporary folder, so
# that nothing is written beside the checkout (dpkg-buildpackage puts its
# results in the parent folder); moves the results into OUTDIR (default
# build/deb).
#
# Usage: scripts/build-deb.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/deb}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
source="$work/velmora-$upstream"
mkdir -p "$source"
tar -C . --exclude=./build --exclude=./.git --exclude=./.cache -cf - . |
  tar -C "$source" -xf -
tar -C "$work" --exclude="velmora-$upstream/debian" --sort=name \
  --owner=0 --group=0 --numeric-owner -cJf "$work/velmora_$upstream.orig.tar.xz" \
  "velmora-$upstream"
build() { # dpkg-buildpackage's arguments
  (cd "$source" &&
    DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" \
      dpkg-buildpackage -us -uc "$@" >"$work/build.log" 2>&1) || {
    tail -n 40 "$work/build.log" >&2
    echo "FAIL: dpkg-buildpackage $*" >&2
    exit 1
  }
}
build -b
build -S -d
mkdir -p "$out"
rm -f "$out"/velmora*_"$upstream"*
mv "$work"/velmora*.deb "$work"/velmora*.dsc "$work"/velmora*.tar.xz \
  "$work"/velmora*.buildinfo "$work"/velmora*.changes "$out"/
echo "Built $(cd "$out" && ls ./*.deb ./*.dsc | tr '\n' ' ')in $out"
