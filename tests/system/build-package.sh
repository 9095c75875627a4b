#!/usr/bin/env bash
# Builds Velmora's Debian package as a source tree's own README says, and
# puts the .deb into OUT.
#
#   build-package.sh tree OUT          the working tree (uncommitted changes
#                                      included)
#   build-package.sh commit REV OUT    a commit, from `git archive`; OUT is
#                                      kept as a cache: a package there is
#                                      reused
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)

# The one recipe. A tree with debian/ builds with dpkg-buildpackage (in a
# copy: it writes beside the source folder); an older one with CPack, in
# its build/release.
build_deb() { # SOURCE OUT
  local src=$1 out=$2
  mkdir -p "$out"
  if [[ -f $src/debian/control ]]; then
    local copy
    copy=$(mktemp -d)
    tar -C "$src" --exclude=./build --exclude=./.git -cf - . |
      (mkdir "$copy/src" && tar -C "$copy/src" -xf -)
    (cd "$copy/src" && dpkg-buildpackage -us -uc -b >"$copy/build.log" 2>&1) || {
      tail -n 40 "$copy/build.log" >&2
      rm -rf "$copy"
      return 1
    }
    cp "$copy"/velmora_*.deb "$out"/
    rm -rf "$copy"
  else
    local log
    log=$(mktemp)
    (cd "$src" && cmake --preset release && cmake --build --preset release -j2 &&
      cd build/release && rm -f velmora_*.deb && cpack -G DEB) >"$log" 2>&1 || {
      tail -n 40 "$log" >&2
      rm -f "$log"
      return 1
    }
    rm -f "$log"
    cp "$src"/build/release/velmora_*.deb "$out"/
  fi
}

case ${1:-} in
tree)
  out=$2
  rm -f "$out"/velmora_*.deb
  build_deb "$top" "$out"
  ;;
commit)
  rev=$(git rev-parse --verify "$2^{commit}")
  out=$3
  if ! compgen -G "$out/velmora_*.deb" >/dev/null; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/src"
    git archive "$rev" | tar -C "$work/src" -xf -
    build_deb "$work/src" "$work/out"
    mkdir -p "$out"
    mv "$work"/out/velmora_*.deb "$out"/
  fi
  ;;
*)
  sed -n '2,10p' "$0" >&2
  exit 2
  ;;
esac
ls "$out"/velmora_*.deb
