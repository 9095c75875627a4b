#!/usr/bin/env bash
# Installs what is missing, then builds every configuration and runs every
# test suite: the steps in scripts/test.d/, in order.
#
#   scripts/test.sh           everything, as CI runs it (half an hour or more)
#   scripts/test.sh --quick   the dev build and its unit and end-to-end tests
#                             only (10-unit.sh and 15-e2e.sh): the packages
#                             build.txt, core.txt and e2e.txt, no Debian
#                             package, cross build, sanitizer, fuzzer or
#                             guest (a few minutes)
#
# Each step also runs alone, from any folder, and installs what it needs:
#   bash scripts/test.d/NN-name.sh
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  --quick)
    bash scripts/install-deps.sh build core e2e
    bash scripts/test.d/10-unit.sh
    exec bash scripts/test.d/15-e2e.sh
    ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac
bash scripts/install-deps.sh
for step in scripts/test.d/*.sh; do
  echo "=== ${step##*/}"
  bash "$step"
done
echo "All test suites passed."
