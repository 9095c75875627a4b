#!/usr/bin/env bash
# The dev build's unit tests, in parallel (the unit preset). The end-to-end
# tests of the same build are 15-e2e.sh; scripts/test.sh --quick runs both.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Quick when everything is there; needed when this step runs alone.
bash scripts/install-deps.sh build core
cmake --preset dev
cmake --build --preset dev
# Every test carries exactly one of the labels the presets select by.
ctest --preset dev --show-only=json-v1 | /usr/bin/python3 tests/cmake/check_labels.py
ctest --preset unit
