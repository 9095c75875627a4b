#!/usr/bin/env bash
# Every C and C++ file as .clang-format says, with the pinned clang-format.
set -euo pipefail
bash "$(dirname "$0")/../check-format.sh"
