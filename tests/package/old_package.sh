#!/usr/bin/env bash
# Prints the path of the package that commit 706b601 built (CPack, version
# 1.0.0, everything under /opt/velmora), the last of that layout, for the
# upgrade tests. It is built from that very commit, once, and kept in
# build/old-package/.
set -euo pipefail
cd "$(dirname "$0")/../.."
commit=706b601
out=$PWD/build/old-package/$commit
deb=$out/velmora_1.0.0_amd64.deb
if [[ ! -f $deb ]]; then
  git cat-file -e "$commit^{commit}" 2>/dev/null || {
    echo "commit $commit is not in this clone (git fetch --unshallow)" >&2
    exit 1
  }
  source=$(mktemp -d)
  trap 'rm -rf "$source"' EXIT
  git archive "$commit" | tar -x -C "$source"
  echo "Building the /opt package of $commit (once)..." >&2
  (cd "$source" &&
    cmake --preset release &&
    cmake --build --preset release -j2 &&
    cd build/release && cpack -G DEB) >"$source.log" 2>&1 || {
    tail -n 30 "$source.log" >&2
    rm -f "$source.log"
    exit 1
  }
  rm -f "$source.log"
  mkdir -p "$out"
  cp "$source/build/release/velmora_1.0.0_amd64.deb" "$deb"
fi
echo "$deb"
