#!/usr/bin/env bash
# The dev build's end-to-end tests (the e2e preset): the real programs
# against a private bus and a mock logind, one at a time, since each looks
# at every process of the machine and two at once could see each other's
# programs. Builds the dev build itself, which is quick after 10-unit.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Quick when everything is there; needed when this step runs alone.
bash scripts/install-deps.sh build core e2e
cmake --preset dev
cmake --build --preset dev
ctest --preset e2e
