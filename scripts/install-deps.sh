#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.txt that are missing
# and, with the windows list, the PCRE2 source the Windows builds compile
# (scripts/fetch-pcre2.sh, into build/_deps/pcre2): configuring a build never
# downloads anything. Quick and silent when everything is already there;
# never touches the system's apt configuration.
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

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows builds' PCRE2, with its own private apt state (it needs
# dpkg-dev from the windows list).
for list in "${lists[@]}"; do
  if [[ $list == "$here/deps/windows.txt" ]]; then
    bash "$here/fetch-pcre2.sh"
  fi
done
