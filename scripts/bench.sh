#!/usr/bin/env bash
# Builds the optimized benchmark configuration, measures Velmora and writes
# the figures as Markdown to docs/performance.md (and to standard output).
# Not a test: nothing here passes or fails on a figure.
#
#   scripts/bench.sh                  everything
#   BENCH_RUNS=10 scripts/bench.sh    fewer whole runs per point (default 40)
#   BENCH_PROGRAMS=300                programs started from distinct folders
#   BENCH_MANY_PROGRAMS=1000          how many run for the last points
#   BENCH_BASELINE=/path/to/velmora   also time another build of velmora
#                                     (tests/bench/build_shipped.sh DIR),
#                                     alternated in the same runs ("before")
#   BENCH_OUT=file                    where the tables go
#                                     (default docs/performance.md)
#   BENCH_WINDOWS=0                   skip the Windows builds (sizes "not built")
#   BENCH_FILTER, BENCH_HOSTILE_FILTER  narrow the Google Benchmark runs
#
# Velmora's whole runs are made with the system bus pointed at a socket that
# does not exist, so its sleep request fails at once: nothing is suspended.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-40}
programs=${BENCH_PROGRAMS:-300}
out=${BENCH_OUT:-docs/performance.md}

bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bench=build/bench/tests/bench
# The whole runs time velmora as the Debian package builds it.
bash tests/bench/build_shipped.sh build/shipped velmora >/dev/null
velmora=build/shipped/velmora

work=$(mktemp -d)
program_pids=()
stop_programs() {
  for pid in "${program_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${program_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  program_pids=()
}
cleanup() {
  stop_programs
  rm -rf "$work"
}
trap cleanup EXIT

echo "$runs" >"$work/rounds"
echo "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 |
  sed 's/^ *//')), load average $(cut -d' ' -f1-3 /proc/loadavg) at the start" \
  >"$work/machine"
echo "Running the benchmarks (several minutes)..." >&2
"$bench/velmora_bench" --benchmark_filter="${BENCH_FILTER:-NoMatch|Snapshot|ProcessListFloor}" \
  --benchmark_format=json --benchmark_out="$work/core.json" >/dev/null
"$bench/velmora_bench" --benchmark_filter="${BENCH_HOSTILE_FILTER:-Hostile}" \
  --benchmark_format=json --benchmark_out="$work/hostile.json" >/dev/null

# --- Whole runs of velmora against the floor program ---
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-such-bus"

# The filter mix: 20 lines (each template once) and 200 (ten of each).
grep -v '^#' tests/bench/filters.txt >"$work/templates"
configure() { # folder, then the values of {k}
  local folder=$1
  shift
  mkdir -p "$folder"
  cp "$velmora" "$folder/velmora"
  [[ -n ${BENCH_BASELINE:-} ]] && cp "$BENCH_BASELINE" "$folder/velmora-before"
  [[ $# -eq 0 ]] && return
  {
    echo "[filters]"
    for k in "$@"; do sed "s/{k}/$k/g" "$work/templates"; done
  } >"$folder/Velmora.ini"
}
# A run that ends in a veto: the mix and a filter that names velmora's own
# copy, whose folder sorts after the programs' (so nearly every pair is
# still tried, and no request is sent).
configure_veto() { # folder, then the values of {k}
  configure "$@"
  echo "*/$(basename "$1")/velmora" >>"$1/Velmora.ini"
}
configure "$work/none"
configure "$work/f20" ""
configure "$work/f200" "" 1 2 3 4 5 6 7 8 9
configure_veto "$work/zz-veto20" ""
configure_veto "$work/zz-veto200" "" 1 2 3 4 5 6 7 8 9

# autosuspend, when installed, checks for the same number of process names.
autosuspend_config() { # file, number of names
  {
    echo "[general]"
    echo "interval = 0.01"
    echo "idle_time = 86400"
    echo "suspend_cmd = /bin/false"
    echo "wakeup_cmd = /bin/false"
    echo "lock_file = $work/autosuspend.lock"
    echo "[check.Processes]"
    echo "enabled = true"
    printf "processes = "
    seq 1 "$2" | sed 's/^/absentprogram/' | paste -sd, -
  } >"$1"
}
have_autosuspend=false
if command -v autosuspend >/dev/null; then
  have_autosuspend=true
  autosuspend_config "$work/as20.conf" 20
  autosuspend_config "$work/as200.conf" 200
fi

# One point: the floor, velmora from `folder`, and what else is there, in
# turn, round after round.
measure() { # tag, folder, autosuspend configuration or ""
  local tag=$1 folder=$2 as=$3
  local commands=(floor -- "$root/$bench/process_floor"
    velmora -- "$folder/velmora")
  [[ -n ${BENCH_BASELINE:-} ]] && commands+=(before -- "$folder/velmora-before")
  if [[ -n $as ]]; then
    commands+=(autosuspend -- "$(command -v autosuspend)" -c "$as" daemon -r 0.005)
  fi
  "$bench/process_floor" -c >"$work/count.$tag"
  "$bench/run_stats" "$runs" "${commands[@]}" >"$work/runs.$tag"
}

# Programs from distinct folders: copies of one tiny program, each started
# once. They end by themselves after ten minutes should this script be
# killed before it stops them.
start_programs() { # first, last
  for i in $(seq "$1" "$2"); do
    n=$(printf %04d "$i")
    dir="$work/started/vendor$((i % 10))/product$n/bin"
    mkdir -p "$dir"
    cp "$bench/idle_program" "$dir/prog$n"
    "$dir/prog$n" 600 &
    program_pids+=($!)
  done
  sleep 0.5
}
as20="" as200=""
$have_autosuspend && as20="$work/as20.conf" as200="$work/as200.conf"
start_programs 1 "$programs"
echo "$programs" >"$work/programs"
measure none "$work/none" ""
measure f20 "$work/f20" "$as20"
measure veto20 "$work/zz-veto20" ""
measure f200 "$work/f200" "$as200"
measure veto200 "$work/zz-veto200" ""
# The same at many more programs.
many=${BENCH_MANY_PROGRAMS:-1000}
start_programs $((programs + 1)) "$many"
echo "$many" >"$work/many"
measure many20 "$work/f20" ""
measure manyveto20 "$work/zz-veto20" ""
measure manyveto200 "$work/zz-veto200" ""
stop_programs
measure real "$work/f20" "$as20"
# What loading sd-bus for the request costs any program: the same small C
# program with and without loading it.
"$bench/run_stats" "$runs" nothing -- "$root/$bench/bus_load" \
  load -- "$root/$bench/bus_load" load >"$work/runs.bus"

# A configuration of the largest size accepted, packed with short filters
# behind a star that vetoes at once: memory must not grow with the filters.
mkdir -p "$work/huge"
cp "$velmora" "$work/huge/velmora"
python3 - "$work/huge/Velmora.ini" <<'EOF'
import sys
limit = 16 * 1024 * 1024 - 1
with open(sys.argv[1], "w") as f:
    text = ["[filters]\n*\n"]
    size = len(text[0])
    i = 0
    while True:
        line = f"f{i}\n"
        if size + len(line) > limit:
            break
        text.append(line)
        size += len(line)
        i += 1
    f.write("".join(text))
print(i + 1, file=open(sys.argv[1] + ".count", "w"))
EOF
/usr/bin/time -v "$work/huge/velmora" 2>"$work/time.huge" >/dev/null
if [[ -n ${BENCH_BASELINE:-} ]]; then
  cp "$BENCH_BASELINE" "$work/huge/velmora-before"
  /usr/bin/time -v "$work/huge/velmora-before" 2>"$work/time.huge-before" \
    >/dev/null
fi

# --- Windows executables, when the cross compilers are here ---
# (The Windows builds compile PCRE2 from Debian's source package.)
if [[ -f scripts/fetch-pcre2.sh ]]; then
  bash scripts/fetch-pcre2.sh >/dev/null 2>&1 || true
fi
for preset in win32 win64; do
  size="not built"
  if [[ ${BENCH_WINDOWS:-1} == 0 ]]; then
    echo "$size" >"$work/size.$preset"
    continue
  fi
  case $preset in
    win32) compiler=i686-w64-mingw32-g++ ;;
    win64) compiler=x86_64-w64-mingw32-g++ ;;
  esac
  if command -v "$compiler" >/dev/null &&
    [[ -f cmake/toolchains/${compiler%-g++}.cmake ]] &&
    cmake --preset "$preset" >/dev/null 2>&1 &&
    cmake --build --preset "$preset" >/dev/null 2>&1; then
    # The build's own output, not a packaging copy of it; and its size once
    # stripped, as the package ships it.
    exe=build/$preset/src/Velmora.exe
    if [[ -f $exe ]]; then
      size=$(stat -c %s "$exe")
      "${compiler%-g++}-strip" -o "$work/stripped.$preset.exe" "$exe" &&
        stat -c %s "$work/stripped.$preset.exe" >"$work/stripped.$preset"
    fi
  fi
  echo "$size" >"$work/size.$preset"
done

mkdir -p "$(dirname "$out")"
/usr/bin/python3 tests/bench/report.py "$work" >"$out.tmp"
# Sections measured by hand, below the marker, stay as they are.
marker='<!-- Measured by hand below this line: scripts/bench.sh keeps it. -->'
if [[ -f $out ]]; then
  awk -v m="$marker" 'kept || $0 == m { kept = 1; print }' "$out" >>"$out.tmp"
fi
mv "$out.tmp" "$out"
cat "$out"
