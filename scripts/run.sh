#!/usr/bin/env bash
# Installs what building needs, builds the release and runs Velmora once,
# with the arguments given (-h: hibernation).
#
# From a terminal it first shows velmora-check's report and asks before
# letting Velmora put the computer to sleep; with its input not a terminal
# (a script, a pipe) it runs Velmora directly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset release
cmake --build --preset release
# Velmora reads the Velmora.ini beside it: start from the example, in which
# every filter is commented out. Later edits are kept.
[[ -e build/release/Velmora.ini ]] || cp dist/linux/Velmora.ini build/release/
if [[ -t 0 ]]; then
  echo
  ./build/release/velmora-check -- "$@" || true
  echo
  read -r -p "Let Velmora do what the report above says, now? [y/N] " answer
  if [[ $answer != [yY]* ]]; then
    echo "Velmora was not run. List programs in build/release/Velmora.ini, then run scripts/run.sh again."
    exit 0
  fi
fi
exec ./build/release/velmora "$@"
