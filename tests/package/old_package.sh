#!/usr/bin/env bash
# Prints the path of the package that commit 706b601 built (CPack, version
# 1.0.0, everything under /opt/velmora), the last of that layout, for the
# upgrade tests: the one in tests/package/install_test.sh and the system
# tests' upgrade in a real guest.
#
# It is built from that very commit with `git archive`, once, and kept
# outside the clone, in $VELMORA_CACHE/old-package/<commit>/ (VELMORA_CACHE
# defaults to /var/cache/velmora), so that every clone on the machine, a
# fresh one in CI included, reuses it; a cached package needs no commit in
# the clone. Runs that ask at the same time build it once.
set -euo pipefail
cd "$(dirname "$0")/../.."
commit=706b601656a216e93a03be3cf97abbd6ba601879
cache=${VELMORA_CACHE:-/var/cache/velmora}
out=$cache/old-package/$commit
deb=$out/velmora_1.0.0_amd64.deb

if [[ -f $deb ]]; then
  echo "$deb"
  exit 0
fi
mkdir -p "$cache/old-package" 2>/dev/null || {
  echo "cannot create $cache/old-package: set VELMORA_CACHE to a folder" \
    "you can write" >&2
  exit 1
}
exec 9>"$cache/old-package/$commit.lock"
flock 9
if [[ ! -f $deb ]]; then
  git cat-file -e "$commit^{commit}" 2>/dev/null || {
    echo "commit ${commit:0:7} is not in this clone (git fetch --unshallow)," \
      "and no package of it is kept in $out" >&2
    exit 1
  }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/src"
  git archive "$commit" | tar -x -C "$work/src"
  echo "Building the /opt package of ${commit:0:7} (once, kept in $out)..." >&2
  (cd "$work/src" &&
    cmake --preset release &&
    cmake --build --preset release -j2 &&
    cd build/release && cpack -G DEB) >"$work/build.log" 2>&1 || {
    tail -n 30 "$work/build.log" >&2
    exit 1
  }
  # Into place in one step: a run that stops half-way leaves no package.
  mkdir -p "$out"
  cp "$work/src/build/release/velmora_1.0.0_amd64.deb" "$deb.part"
  mv "$deb.part" "$deb"
fi
echo "$deb"
