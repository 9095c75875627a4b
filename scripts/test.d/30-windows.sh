#!/usr/bin/env bash
# The Windows builds: Velmora.exe for 32-bit (the shipped one, checked
# without running it, and packaged: the zip, and the MSI, installed,
# upgraded and uninstalled under wine64's msiexec and signed with a
# throwaway certificate) and for 64-bit (run under wine64).
set -euo pipefail
cd "$(dirname "$0")/../.."
# The cross compilers, Wine and the PCRE2 source; quick when all is there.
bash scripts/install-deps.sh windows
for preset in win32 win64; do
  echo "--- $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j2
  ctest --preset "$preset"
done
