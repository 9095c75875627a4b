"""Prints the figures scripts/bench.sh gathered in a folder as Markdown."""
import json
import pathlib
import sys

work = pathlib.Path(sys.argv[1])


def read(name):
    path = work / name
    return path.read_text().strip() if path.exists() else None


def benchmarks(name):
    data = json.loads((work / name).read_text())
    return [b for b in data["benchmarks"] if b.get("run_type") == "iteration"]


def ms(seconds_in_unit, unit):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
    return seconds_in_unit * scale


def fmt_ms(value):
    if value >= 1000:
        return f"{value / 1000:.2f} s"
    if value >= 1:
        return f"{value:.1f} ms"
    return f"{value * 1000:.1f} µs"


def name_arguments(benchmark):
    """The named arguments of a benchmark, from its name: a/paths:100 -> {paths: 100}."""
    return dict(p.split(":") for p in benchmark["name"].split("/")[1:] if ":" in p)


core = benchmarks("core.json")
print("### MaySuspend over the fake provider, no filter matching\n")
print("| paths | filters | pairs | CPU time per run | time per pair |")
print("|---:|---:|---:|---:|---:|")
for b in core:
    if not b["name"].startswith("BM_MaySuspendNoMatch"):
        continue
    parts = name_arguments(b)
    print(f"| {parts['paths']} | {parts['filters']} | {int(b['pairs'])} "
          f"| {fmt_ms(ms(b['cpu_time'], b['time_unit']))} "
          f"| {b['per_pair'] * 1e6:.2f} µs |")

snap = {b["name"]: b for b in core
        if b["name"] in ("BM_SnapshotProcessPaths", "BM_ProcessListFloor")}
if len(snap) == 2:
    s, f = snap["BM_SnapshotProcessPaths"], snap["BM_ProcessListFloor"]
    s_ms = ms(s["real_time"], s["time_unit"])
    f_ms = ms(f["real_time"], f["time_unit"])
    print("\n### The process list on the real /proc\n")
    print("| what | result | time | ratio to floor |")
    print("|---|---:|---:|---:|")
    print(f"| floor: opendir /proc, readlink each exe | {int(f['paths'])} links "
          f"| {fmt_ms(f_ms)} | 1.00 |")
    print(f"| SnapshotProcessPaths (Linux provider) | {int(s['paths'])} "
          f"distinct paths | {fmt_ms(s_ms)} | {s_ms / f_ms:.2f} |")

if read("runs.real"):
    print("\n### A whole run of velmora against the floor program\n")
    print("| readable processes | floor (median) | velmora (median) | ratio |")
    print("|---|---:|---:|---:|")
    for tag, label in (("real", "this machine"), ("more", "with sleepers")):
        rows = {line.split()[0]: line.split()[1:]
                for line in read(f"runs.{tag}").splitlines()}
        floor, velmora = float(rows["floor"][0]), float(rows["velmora"][0])
        print(f"| {label}: {read(f'count.{tag}')} | {fmt_ms(floor)} "
              f"| {fmt_ms(velmora)} | {velmora / floor:.2f} |")
    rows = {line.split()[0]: line.split()[1:]
            for line in read("runs.real").splitlines()}
    print("\n### Memory and size\n")
    print("| what | figure |")
    print("|---|---:|")
    print(f"| peak resident memory of a whole run (time -f %M) "
          f"| {int(read('rss.time'))} KiB |")
    print(f"| the same, from the runner's getrusage | {rows['velmora'][3]} KiB |")
    print(f"| the floor program, for comparison | {rows['floor'][3]} KiB |")
else:
    print("\n### Memory and size\n")
    print("| what | figure |")
    print("|---|---:|")
    print("| whole run of velmora | not built |")
for preset in ("win32", "win64"):
    size = read(f"size.{preset}")
    shown = f"{int(size):,} bytes" if size and size.isdigit() else "not built"
    print(f"| Velmora.exe, {preset} | {shown} |")

hostile = benchmarks("hostile.json")
print("\n### Hostile inputs: loading the configuration (one run each)\n")
print("| input | bytes | filters | wall time |")
print("|---|---:|---:|---:|")
for b in hostile:
    if not b["name"].startswith("BM_LoadHostile"):
        continue
    parts = name_arguments(b)
    print(f"| {b.get('label', '')} | {int(parts['bytes']):,} "
          f"| {int(b['filters'])} | {fmt_ms(ms(b['real_time'], b['time_unit']))} |")
print("\n### Hostile inputs: one PathMatchesFilter on a 259-unit path\n")
print("| pattern | CPU time per call |")
print("|---|---:|")
for b in hostile:
    if b["name"].startswith("BM_SearchHostile/"):
        name = b["name"].split("/")[1]
        print(f"| {name} | {fmt_ms(ms(b['cpu_time'], b['time_unit']))} |")
