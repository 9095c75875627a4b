#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.txt that are missing.
# Quick and silent when everything is already there; never touches the
# system's apt configuration.
#
# Usage: scripts/install-deps.sh [LIST...]   e.g. "build" for deps/build.txt
# only (what scripts/run.sh needs); every list when none is named.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=()
for name in "$@"; do
  [[ -f "$here/deps/$name.txt" ]] || { echo "no list scripts/deps/$name.txt" >&2; exit 2; }
  lists+=("$here/deps/$name.txt")
done
[[ ${#lists[@]} -gt 0 ]] || lists=("$here"/deps/*.txt)

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${lists[@]}" | tr -d ' \t' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
