#!/usr/bin/env bash
# The Windows release: the shipped 32-bit build, its zip (CPack), the
# Windows Installer package made from that zip, and SHA256SUMS, in OUT_DIR
# (build/release-windows by default). Signed with osslsigncode when a
# certificate is given in the environment (VELMORA_SIGN_PKCS12, or
# VELMORA_SIGN_CERT with VELMORA_SIGN_KEY; VELMORA_SIGN_PASSWORD,
# VELMORA_SIGN_TIMESTAMP: see dist/windows/release.py and
# docs/windows-release.md);
# unsigned otherwise.
#
# Usage: scripts/release-windows.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/release-windows}

bash scripts/install-deps.sh windows
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target Velmora velmora-check velmora_notices \
  velmora_setup

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G ZIP --config build/win32/CPackConfig.cmake -B "$work" >/dev/null
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
  build/win32/CPackConfig.cmake)
python3 dist/windows/release.py --zip "$work/Velmora-$version-win32.zip" \
  --version "$version" --setup-dll build/win32/src/velmora-setup.dll \
  --out "$out"
