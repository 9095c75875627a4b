#!/usr/bin/env bash
# Every C and C++ file as .clang-format says, with the pinned clang-format.
set -euo pipefail
cd "$(dirname "$0")/../.."
# clang-format-14, in the unit tests' list; quick when it is there.
bash scripts/install-deps.sh core
bash scripts/check-format.sh
