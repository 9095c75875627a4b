#!/usr/bin/env bash
# Builds the optimized benchmark configuration, runs every benchmark and
# prints the figures as Markdown tables (docs/performance.md).
#
#   scripts/bench.sh              all figures
#   BENCH_RUNS=10 scripts/bench.sh  fewer whole runs per command (default 40)
#   BENCH_SLEEPERS=300            extra processes for the second round
#
# Velmora's whole runs are made with the system bus pointed at a socket that
# does not exist, so its sleep request fails at once: nothing is suspended.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-40}
sleepers=${BENCH_SLEEPERS:-300}

bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bench=build/bench/tests/bench

work=$(mktemp -d)
sleeper_pids=()
cleanup() {
  for pid in "${sleeper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "Running the benchmarks (a few minutes)..." >&2
"$bench/velmora_bench" --benchmark_filter='MaySuspend|Snapshot|ProcessListFloor' \
  --benchmark_format=json --benchmark_out="$work/core.json" >/dev/null
"$bench/velmora_bench" --benchmark_filter='Hostile' \
  --benchmark_format=json --benchmark_out="$work/hostile.json" >/dev/null

# --- Whole runs: Velmora against the floor, from a folder of their own ---
velmora=build/bench/velmora
if [[ -x $velmora ]]; then
  mkdir "$work/run"
  cp "$velmora" "$bench/process_floor" "$work/run/"
  # Ten filters that match nothing here, so every pair is tried.
  {
    echo "[filters]"
    for i in $(seq 0 9); do echo "player$i.exe"; done
  } >"$work/run/Velmora.ini"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-such-bus"
  measure() {
    "$bench/run_stats" "$runs" \
      floor -- "$work/run/process_floor" \
      velmora -- "$work/run/velmora"
  }
  "$work/run/process_floor" -c >"$work/count.real"
  measure >"$work/runs.real"
  for _ in $(seq "$sleepers"); do
    sleep 3600 &
    sleeper_pids+=($!)
  done
  "$work/run/process_floor" -c >"$work/count.more"
  measure >"$work/runs.more"
  # Peak resident memory of one whole run, as the time utility reports it.
  /usr/bin/time -f '%M' -o "$work/rss.time" "$work/run/velmora"
  for pid in "${sleeper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleeper_pids=()
fi

# --- Windows executables, when the cross compilers are here ---
# (The Windows builds compile PCRE2 from Debian's source package.)
if [[ -f scripts/fetch-pcre2.sh ]]; then
  bash scripts/fetch-pcre2.sh >/dev/null 2>&1 || true
fi
for preset in win32 win64; do
  size="not built"
  case $preset in
    win32) compiler=i686-w64-mingw32-g++ ;;
    win64) compiler=x86_64-w64-mingw32-g++ ;;
  esac
  if command -v "$compiler" >/dev/null &&
    [[ -f cmake/toolchains/${compiler%-g++}.cmake ]] &&
    cmake --preset "$preset" >/dev/null 2>&1 &&
    cmake --build --preset "$preset" >/dev/null 2>&1; then
    exe=$(find "build/$preset" -name Velmora.exe -print -quit)
    [[ -n $exe ]] && size=$(stat -c %s "$exe")
  fi
  echo "$size" >"$work/size.$preset"
done

/usr/bin/python3 tests/bench/report.py "$work"
