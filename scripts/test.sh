#!/usr/bin/env bash
# Installs what is missing, then builds every configuration and runs every
# test suite: the steps in scripts/test.d/, in order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for step in scripts/test.d/*.sh; do
  echo "=== ${step##*/}"
  bash "$step"
done
echo "All test suites passed."
