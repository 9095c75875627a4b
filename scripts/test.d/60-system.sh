#!/usr/bin/env bash
# The system tests (docs/system-tests.md): the Debian package on a real
# systemd and logind, and the shipped 32-bit Windows programs under 32-bit
# Wine, in a Debian guest under QEMU. Builds what it tests, then runs every
# case; arguments name cases to run alone, for example
#   bash scripts/test.d/60-system.sh test_linux.LinuxGuest
# The guest's image is kept in $VELMORA_LAB_CACHE (/var/cache/velmora-lab by
# default), outside the clone, and rebuilt only when its inputs change.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The release that the upgrade case starts from.
previous=${VELMORA_LAB_PREVIOUS:-706b601656a216e93a03be3cf97abbd6ba601879}
export VELMORA_LAB_CACHE=${VELMORA_LAB_CACHE:-/var/cache/velmora-lab}

# Quick when everything is there; needed when this step runs alone.
bash scripts/install-deps.sh build windows system

started=$SECONDS
# The package as the tree builds it, and the previous release's (cached).
bash tests/system/build-package.sh tree build/system >/dev/null
previous_deb=$(bash tests/system/build-package.sh commit "$previous" \
  "$VELMORA_LAB_CACHE/packages/$previous")
# The release zip, and the stand-in program and the planted DLL of the
# Windows cases, as 30-windows.sh builds them.
bash scripts/fetch-pcre2.sh >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target Velmora velmora-check \
  velmora_sleeper velmora_planted_dll >/dev/null
(cd build/win32 && rm -f Velmora-*-win32.zip && cpack -G ZIP >/dev/null)
echo "[time] packages and Windows programs: $((SECONDS - started)) s"

exec /usr/bin/python3 tests/system/run.py \
  --deb "$(ls build/system/velmora_*.deb)" \
  --previous-deb "$previous_deb" \
  --zip "$(ls build/win32/Velmora-*-win32.zip)" \
  --sleeper build/win32/src/velmora_sleeper.exe \
  --planted-dll build/win32/src/planted.dll \
  "$@"
