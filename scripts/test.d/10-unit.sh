#!/usr/bin/env bash
# Unit tests of the portable core over the fake platform.
set -euo pipefail
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
