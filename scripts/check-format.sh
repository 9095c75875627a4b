#!/usr/bin/env bash
# Fails when any C or C++ file of the tree differs from .clang-format.
# The version is pinned: another clang-format release formats some
# constructs differently, so the check names the one the tree is kept in.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=clang-format-14
command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh core" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cc' '*.h' '*.c')
if [[ ${1:-} == --fix ]]; then
  "$tool" -i "${files[@]}"
else
  "$tool" --dry-run -Werror "${files[@]}"
  echo "format: ${#files[@]} files as .clang-format says"
fi
