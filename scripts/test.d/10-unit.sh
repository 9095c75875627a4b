#!/usr/bin/env bash
# The dev build's CTest suites: the unit tests in parallel (the unit preset),
# then the end-to-end runs one at a time (each looks at every process of
# the machine, so two at once could see each other's programs). Also what
# scripts/test.sh --quick runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dev
cmake --build --preset dev
# Every test carries exactly one of the labels the presets select by.
ctest --preset dev --show-only=json-v1 | /usr/bin/python3 tests/cmake/check_labels.py
ctest --preset unit
ctest --preset e2e
