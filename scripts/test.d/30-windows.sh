#!/usr/bin/env bash
# The Windows builds: Velmora.exe for 32-bit (the shipped one, checked
# without running it, and packaged: the zip, and the MSI, its tables read
# and signed with a throwaway certificate) and for 64-bit (run under wine64,
# and the 32-bit build's MSI installed, repaired, upgraded and uninstalled
# under wine64's msiexec with the 64-bit build of its custom action DLL:
# hence win32 first).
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
