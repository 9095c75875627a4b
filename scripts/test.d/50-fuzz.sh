#!/usr/bin/env bash
# A short libFuzzer run of every target over a copy of its committed seed
# corpus (the tree is never written). FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/../.."
# clang and its libFuzzer; quick when everything is there.
bash scripts/install-deps.sh build reliability
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$work/$name"
  cp "$seeds"* "$work/$name/"
  echo "--- fuzz_$name (${seconds}s)"
  # Crash and leak reports, and the input that caused them, go to $work;
  # a failing target fails the suite.
  (cd "$work" && "$OLDPWD/build/fuzz/tests/fuzz/fuzz_$name" \
      -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 "$work/$name" 2>"$work/$name.log") || {
    tail -n 60 "$work/$name.log"
    echo "fuzz_$name failed" >&2
    exit 1
  }
  grep -E '^(Done|stat::number_of_executed_units)' "$work/$name.log" || true
done
