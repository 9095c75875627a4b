#!/usr/bin/env bash
# Reproducible artifacts: a second build of the same source, copied into
# another folder, must give the same bytes as the first. Checked for the
# 32-bit Velmora.exe, velmora-check.exe and the release zip with its
# generated notices (against the build of 30-windows.sh; the second build
# makes only what the artifacts hold, and the PCRE2 source fetched already is
# reused) and for the Debian package (two builds by dpkg-buildpackage, in two
# folders).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

# The cross compilers and the PCRE2 source, and what the Debian package
# builds with; quick when everything is there.
bash scripts/install-deps.sh build linux windows

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The copy is no git checkout: both builds of a pair are given the time of
# the last commit, as packaging in the checkout would take it.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

copy=$work/velmora-copy
mkdir -p "$copy"
tar -C "$root" --exclude=./build --exclude=./.git --exclude=./.cache -cf - . |
  tar -C "$copy" -xf -

same() { # what first second
  cmp -s "$2" "$3" || fail "$1 differs between $2 and $3"
  echo "ok: $1 is the same in both builds ($(sha256sum <"$2" | cut -c1-16)...)"
}

# --- Windows, 32-bit ---
# The copy's build is pointed at the PCRE2 source fetched into this checkout
# (above).
# Brought up to date first (nothing to do after 30-windows.sh), so that a
# stale build is never compared with a fresh one.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target Velmora velmora-check velmora_notices
(cd "$copy" &&
  cmake --preset win32 -DVELMORA_WINDOWS_TESTS=OFF \
    -DVELMORA_PCRE2_SOURCE_DIR="$root/build/_deps/pcre2/src" >/dev/null &&
  cmake --build --preset win32 -j2 --target Velmora velmora-check velmora_notices)
same Velmora.exe build/win32/src/Velmora.exe "$copy/build/win32/src/Velmora.exe"
same velmora-check.exe build/win32/src/velmora-check.exe \
  "$copy/build/win32/src/velmora-check.exe"

cpack -G ZIP --config build/win32/CPackConfig.cmake -B "$work/zip-1" >/dev/null
cpack -G ZIP --config "$copy/build/win32/CPackConfig.cmake" -B "$work/zip-2" >/dev/null
zip=$(cd "$work/zip-1" && ls ./*.zip)
same "the zip" "$work/zip-1/$zip" "$work/zip-2/$zip"
(cd "$work/zip-1" && sha256sum -c --quiet SHA256SUMS) ||
  fail "SHA256SUMS does not match the zip"

# --- The Debian package ---
# dpkg-buildpackage, each time in a fresh copy in a folder of its own, with
# the time of the latest debian/changelog entry, as any builder gets it.
# Both without the unit tests, which 20-linux.sh runs in its package build.
(unset SOURCE_DATE_EPOCH && DEB_BUILD_OPTIONS=nocheck bash scripts/build-deb.sh "$work/deb-1" >/dev/null)
(unset SOURCE_DATE_EPOCH && cd "$copy" && DEB_BUILD_OPTIONS=nocheck bash scripts/build-deb.sh "$work/deb-2" >/dev/null)
deb=velmora_$(dpkg-parsechangelog -S Version)_amd64.deb
same "the Debian package" "$work/deb-1/$deb" "$work/deb-2/$deb"
echo "Reproducible builds checked."
