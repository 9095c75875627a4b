#!/usr/bin/env bash
# A guard on speed that no noisy machine can fool: callgrind counts the
# instructions of two whole runs of the optimized velmora on the
# benchmark's 300 programs and 20 filters (tests/bench/count_instructions.sh,
# in a PID namespace of their own), and the step fails when a count exceeds
# its budget in tests/bench/instruction_budgets.txt by more than 10 %.
# Needs root (or sudo) for the namespace.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Google Benchmark and valgrind; quick when everything is there.
bash scripts/install-deps.sh build reliability
budgets=tests/bench/instruction_budgets.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target velmora idle_program
counts=$(bash tests/bench/count_instructions.sh build/bench)
awk -v counts="$counts" '
  BEGIN {
    n = split(counts, lines, "\n")
    for (i = 1; i <= n; i++) {
      split(lines[i], f, " ")
      if (f[1] != "") count[f[1]] = f[2]
    }
    printf "%-24s %14s %14s %8s\n", "run", "instructions", "budget", "ratio"
  }
  /^[[:space:]]*(#|$)/ { next }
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
  }' "$budgets"
