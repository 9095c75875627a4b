#!/usr/bin/env bash
# Counts the instructions of whole runs of velmora with callgrind, on the
# benchmark's own 300 programs and filters only, and prints one line per
# run: its name and the count. scripts/test.d/45-instructions.sh compares
# them with tests/bench/instruction_budgets.txt.
#
#   tests/bench/count_instructions.sh BUILD [RUN...]   (needs root)
#     BUILD: a build folder with velmora and tests/bench/idle_program (the
#       package's build: tests/bench/build_shipped.sh)
#     RUN: veto_300xN (the mix of N filters and one that vetoes at the end)
#       or request_no_bus_300xN (the mix alone), N being 20, 200 or 2000;
#       by default the runs the budgets name
#   VELMORA_CALLGRIND_OUT=DIR keeps callgrind's file of each run there, as
#     RUN.out, for tests/bench/callgrind_shares.py
#
# Nothing here may depend on the machine: the script runs itself again in a
# fresh PID namespace with its own /proc (unshare), where the only processes
# are this script, the 300 programs and velmora; everything lives at one
# fixed path on a tmpfs of its own, so paths and their lengths are the same
# on every machine; velmora runs with a fixed, minimal environment, and its
# sleep request goes to a system bus that does not exist, so it fails at
# once and suspends nothing.
set -euo pipefail
build=$(realpath "$1")
shift
runs=("$@")
[[ ${#runs[@]} -gt 0 ]] ||
  runs=(veto_300x20 request_no_bus_300x20 veto_300x200 request_no_bus_300x200)
programs=300
work=/run/velmora-instructions
keep=${VELMORA_CALLGRIND_OUT:-}

if [[ ${VELMORA_IN_NAMESPACE:-} != 1 ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  [[ -z $keep ]] || { mkdir -p "$keep" && keep=$(realpath "$keep"); }
  exec $sudo env VELMORA_IN_NAMESPACE=1 VELMORA_CALLGRIND_OUT="$keep" \
    unshare --pid --fork --mount-proc bash "$0" "$build" "${runs[@]}"
fi

# The mount namespace unshare made is private: this tmpfs is seen here only.
mkdir -p "$work"
mount -t tmpfs -o size=64m velmora-instructions "$work"
here=$(cd "$(dirname "$0")" && pwd)

# The filter mix of scripts/bench.sh: each template of filters.txt once for
# 20 lines, with "{k}" as nothing and 1 to 9 for 200, and up to 99 for 2000.
# The veto run adds a line naming velmora's own copy, whose folder sorts
# after the programs', so that nearly every pair is still decided and no
# request is made.
filters() { # how many
  echo "[filters]"
  for k in "" $(seq 1 $(($1 / 20 - 1))); do
    grep -v '^#' "$here/filters.txt" | sed "s/{k}/$k/g"
  done
}
for run in "${runs[@]}"; do
  n=${run##*x}
  case $run in
    veto_300x*) folder=zz-veto$n ;;
    request_no_bus_300x*) folder=f$n ;;
    *) echo "unknown run: $run" >&2; exit 2 ;;
  esac
  [[ -d $work/$folder ]] && continue
  mkdir "$work/$folder"
  cp "$build/velmora" "$work/$folder/velmora"
  {
    filters "$n"
    [[ $folder != zz-veto* ]] || echo "*/$folder/velmora"
  } >"$work/$folder/Velmora.ini"
done

# The programs, from distinct folders as scripts/bench.sh starts them; they
# end with the namespace (or by themselves after ten minutes).
for i in $(seq 1 "$programs"); do
  n=$(printf %04d "$i")
  dir="$work/started/vendor$((i % 10))/product$n/bin"
  mkdir -p "$dir"
  cp "$build/tests/bench/idle_program" "$dir/prog$n"
  "$dir/prog$n" 600 &
done
# Every program has replaced the shell it was forked from.
for _ in $(seq 100); do
  [[ $(find /proc -maxdepth 2 -name exe -lname "$work/started/*" 2>/dev/null |
    wc -l) -eq $programs ]] && break
  sleep 0.1
done

count() { # name, folder
  env -i PATH=/usr/bin:/bin LC_ALL=C \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-such-bus" \
    valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
    "$work/$2/velmora" 2>"$work/$1.log" || {
    cat "$work/$1.log" >&2
    return 1
  }
  echo "$1 $(sed -n 's/^summary: *//p' "$work/$1.out")"
  [[ -z $keep ]] || cp "$work/$1.out" "$keep/$1.out"
}
for run in "${runs[@]}"; do
  n=${run##*x}
  case $run in
    veto_300x*) count "$run" "zz-veto$n" ;;
    request_no_bus_300x*) count "$run" "f$n" ;;
  esac
done
