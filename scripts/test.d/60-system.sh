#!/usr/bin/env bash
# The system tests (docs/system-tests.md): the Debian package on a real
# systemd and logind, and the shipped 32-bit Windows programs under 32-bit
# Wine, in a Debian guest under QEMU. Builds what it tests, then runs every
# case; arguments name cases to run alone, for example
#   bash scripts/test.d/60-system.sh test_linux.LinuxGuest
# The guest's image and the /opt package the upgrade starts from are kept
# outside the clone, under $VELMORA_CACHE (/var/cache/velmora by default),
# and rebuilt only when their inputs change.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Quick when everything is there; needed when this step runs alone.
# (core: the dev build, which makes the capability probe, configures its
# tests too.)
bash scripts/install-deps.sh build core linux windows system

started=$SECONDS
# The package as the README builds it, and the /opt package (cached).
# Its unit tests ran in 10-unit.sh and in 20-linux.sh's package build.
DEB_BUILD_OPTIONS=nocheck bash scripts/build-deb.sh build/deb >/dev/null
deb=build/deb/velmora_$(dpkg-parsechangelog -S Version)_amd64.deb
previous_deb=$(bash tests/package/old_package.sh)
# The release zip, and the stand-in program and the planted DLL of the
# Windows cases, as 30-windows.sh builds them.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target Velmora velmora-check \
  velmora_notices velmora_sleeper velmora_planted_dll >/dev/null
(cd build/win32 && rm -f Velmora-*-win32.zip && cpack -G ZIP >/dev/null)
# What a copy of the service can do to other processes (test_linux).
cmake --preset dev >/dev/null
cmake --build --preset dev -j2 --target velmora_capability_probe >/dev/null
echo "[time] packages and programs: $((SECONDS - started)) s"

exec /usr/bin/python3 tests/system/run.py \
  --deb "$deb" \
  --previous-deb "$previous_deb" \
  --zip "$(ls build/win32/Velmora-*-win32.zip)" \
  --sleeper build/win32/tests/velmora_sleeper.exe \
  --planted-dll build/win32/tests/planted.dll \
  --probe build/dev/tests/velmora_capability_probe \
  "$@"
