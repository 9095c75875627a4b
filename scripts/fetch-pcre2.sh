#!/usr/bin/env bash
# Fetches and unpacks Debian's pcre2 source package for the Windows builds,
# which compile PCRE2 themselves (Debian ships no MinGW build of it).
#
# scripts/install-deps.sh runs it with the windows list; configuring only
# checks that the source is there (cmake/Pcre2.cmake).
#
# Usage: scripts/fetch-pcre2.sh [DEST]   (default: build/_deps/pcre2)
# DEST/src then holds the unpacked source tree. Quick when it is already
# there. apt runs with a private sources list, state and cache under DEST, so
# the system's apt configuration and package lists are never touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build/_deps/pcre2}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

if [[ -f $dest/src/CMakeLists.txt && -f $dest/src/src/pcre2_compile.c ]]; then
  exit 0
fi

# The mirror the machine already uses for its binary packages.
mirror=$(grep -rhoE '(URIs:|deb)[[:space:]]+https?://[^[:space:]]+/debian/?([[:space:]]|$)' \
  /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
  awk '{print $2}' | head -n1 || true)
if [[ -z $mirror ]]; then
  echo "fetch-pcre2: no Debian archive found in /etc/apt/sources.list{,.d}:" \
    "the source package is fetched from the archive this machine uses" >&2
  exit 1
fi
mirror=${mirror%/}

apt_dir=$dest/apt
rm -rf "$apt_dir" "$dest/src" "$dest/unpack"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
  "$apt_dir/etc/preferences.d" "$dest/unpack"
# Only the main suites: the security suite serves no sources.
cat >"$apt_dir/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm-updates main
LIST

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=-"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Get::List-Cleanup=false"
)
# apt hands downloads to its unprivileged sandbox user, which cannot write
# into a directory created by root; our private tree is ours to write.
[[ $(id -u) -eq 0 ]] && apt_opts+=(-o "APT::Sandbox::User=root")

apt-get "${apt_opts[@]}" -q update
(cd "$dest/unpack" && apt-get "${apt_opts[@]}" -q source pcre2)

tree=$(find "$dest/unpack" -mindepth 1 -maxdepth 1 -type d -name 'pcre2-*' | head -n1)
[[ -n $tree && -f $tree/CMakeLists.txt ]] || {
  echo "fetch-pcre2: no unpacked pcre2 source in $dest/unpack" >&2
  exit 1
}
mv "$tree" "$dest/src"
rm -rf "$dest/unpack" "$apt_dir/cache/archives"
echo "PCRE2 source ready in $dest/src"
