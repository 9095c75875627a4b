#!/usr/bin/env bash
# Builds the Debian package with `dpkg-buildpackage -us -uc -b`, and the
# source package with `dpkg-buildpackage -S`, from an orig tarball made with
# `git archive` of the tree without debian/ (the files Git tracks, and those
# it would add, as they are now in the checkout; every file time the
# changelog's date), unpacked with debian/ added in a temporary folder, so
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
# The tree as it is, uncommitted changes included, as a commit of its own
# (in a private index; the checkout, its index and its branches stay as
# they are) dated from the changelog, which git archive gives every file.
# Outside a Git checkout (a copy of the tree, as 35-reproducible.sh makes),
# tar makes the same archive of every file but build/.
date=$(dpkg-parsechangelog -S Timestamp)
orig="$work/velmora_$upstream.orig.tar.xz"
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$PWD" ]]; then
  export GIT_INDEX_FILE="$work/index"
  git read-tree HEAD
  git add -A .
  tree=$(git write-tree)
  commit=$(GIT_AUTHOR_NAME=Velmora GIT_AUTHOR_EMAIL=developers@velmora.org \
    GIT_COMMITTER_NAME=Velmora GIT_COMMITTER_EMAIL=developers@velmora.org \
    GIT_AUTHOR_DATE="@$date +0000" GIT_COMMITTER_DATE="@$date +0000" \
    git commit-tree "$tree" -m "velmora $upstream")
  unset GIT_INDEX_FILE
  archive() { # pathspecs
    git -c tar.umask=022 archive --format=tar --prefix="velmora-$upstream/" \
      "$commit" -- "$@"
  }
else
  archive() { # pathspecs: . ':!debian', or debian
    local exclude=(--exclude=./build --exclude=./.git --exclude=./.cache)
    [[ $1 == . ]] && exclude+=(--exclude=./debian)
    tar -C . "${exclude[@]}" --transform="s|^\.|velmora-$upstream|" \
      --sort=name --mtime="@$date" --owner=0 --group=0 --numeric-owner \
      --mode=go-w -cf - "./${1#.}"
  }
fi
archive . ':!debian' | xz -T1 -6 >"$orig"
tar -C "$work" -xf "$orig"
archive debian | tar -C "$work" -xf -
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
# The binary build's log, kept: it shows the flags and the unit tests.
cp "$work/build.log" "$work/velmora_${version}_build.log"
build -S -d
mkdir -p "$out"
rm -f "$out"/velmora*_"$upstream"*
mv "$work/velmora_${version}_build.log" "$out/"
mv "$work"/velmora*.deb "$work"/velmora*.dsc "$work"/velmora*.tar.xz \
  "$work"/velmora*.buildinfo "$work"/velmora*.changes "$out"/
echo "Built $(cd "$out" && ls ./*.deb ./*.dsc | tr '\n' ' ')in $out"
