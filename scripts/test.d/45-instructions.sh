#!/usr/bin/env bash
# A guard on speed that no noisy machine can fool: callgrind counts the
# instructions of whole runs of velmora, built as the Debian package builds
# it (tests/bench/build_shipped.sh), on the benchmark's 300 programs with 20
# and with 200 filters (tests/bench/count_instructions.sh, in a PID
# namespace of their own). The step fails when a count exceeds its budget in
# tests/bench/instruction_budgets.txt by more than 10 %, or when one libc
# function takes more of a veto run than the share stated there.
# Needs root (or sudo) for the namespace.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh build reliability
budgets=tests/bench/instruction_budgets.txt
build=build/shipped
bash tests/bench/build_shipped.sh "$build" velmora idle_program
profiles=$build/instruction-profiles
rm -rf "$profiles"
counts=$(VELMORA_CALLGRIND_OUT="$profiles" \
  bash tests/bench/count_instructions.sh "$build")

failed=0
awk -v counts="$counts" '
  BEGIN {
    n = split(counts, lines, "\n")
    for (i = 1; i <= n; i++) {
      split(lines[i], f, " ")
      if (f[1] != "") count[f[1]] = f[2]
    }
    printf "%-24s %14s %14s %8s\n", "run", "instructions", "budget", "ratio"
  }
  /^[[:space:]]*(#|$)/ || $1 == "libc_function_share" { next }
  {
    name = $1; budget = $2
    if (!(name in count)) { print "no count for " name; failed = 1; next }
    ratio = count[name] / budget
    printf "%-24s %14d %14d %8.3f\n", name, count[name], budget, ratio
    if (ratio > 1.10) {
      print "FAIL: " name " costs more than its budget and 10 %" > "/dev/stderr"
      failed = 1
    }
    seen[name] = 1
  }
  END {
    for (name in count) if (!(name in seen)) {
      print "FAIL: no budget for " name > "/dev/stderr"; failed = 1
    }
    exit failed
  }' "$budgets" || failed=1

# No libc function may take more than the stated share of a veto run: work
# such as clearing a buffer per process shows there, however the run's
# total moves.
share=$(awk '$1 == "libc_function_share" { print $2 }' "$budgets")
[[ -n $share ]] || { echo "FAIL: no libc_function_share in $budgets" >&2; exit 1; }
printf "\n%-24s %-36s %8s %8s\n" "run" "largest libc function" "share" "limit"
for profile in "$profiles"/veto_*.out; do
  read -r function self total < <(python3 tests/bench/callgrind_shares.py \
    --largest-libc "$profile")
  run=$(basename "$profile" .out)
  printf "%-24s %-36s %8.4f %8.4f\n" "$run" "$function" \
    "$(awk -v s="$self" -v t="$total" 'BEGIN { print s / t }')" "$share"
  if awk -v s="$self" -v t="$total" -v l="$share" 'BEGIN { exit !(s / t > l) }'; then
    echo "FAIL: $function takes more than $share of $run" >&2
    failed=1
  fi
done
exit "$failed"
