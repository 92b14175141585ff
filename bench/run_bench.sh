#!/bin/sh
# Runs every in-process benchmark of a release build, then the figures of
# the real program in a pseudo-terminal (process_bench.py), and prints, after
# Google Benchmark's own table and the process figures' table, one line per
# figure:
#   bench: NAME VALUE UNIT
# In-process figures are the benchmarks' user counters; the unit comes from
# the counter's name (see units below). A name reported by more than one
# benchmark keeps it for the whole-tester benchmark and is printed as
# NAME@BENCHMARK for the others.
set -eu
build=${1:-build-bench}
here=$(dirname "$0")
out="$build/bench.json"
process="$build/process_bench.txt"
"$build/bench/korvalis_bench" --benchmark_out="$out" --benchmark_out_format=json
echo
# A failure here still lets the in-process figures be printed; the exit
# status tells it.
status=0
python3 "$here/process_bench.py" "$build/korvalis" >"$process" || status=$?
grep -v '^bench: ' "$process" || true
echo
python3 - "$out" <<'PY'
import json, sys
units = {"line_rate": "ratio", "lost": "bytes", "cells_per": "cells", "cells_in": "cells",
         "sim_speed": "sim_s/host_s", "window_stream_rate": "ratio",
         "window_stream_gaps": "chars", "seam_call_cost_ns": "ns", "chars": "chars",
         "host_frame_bytes": "bytes", "items_per_second": "items/s",
         "faults_speed_ratio": "ratio", "sim_stream_cpu": "cpu_s/sim_s",
         "sim_stream_shown_rate": "ratio", "sim_stream_seam_calls_per_s": "calls/sim_s",
         "sim_stream_skipped_share": "ratio"}
def unit(name):
    for prefix, u in units.items():
        if name.startswith(prefix):
            return u
    return "count"
skip = {"name", "run_name", "run_type", "repetitions", "repetition_index",
        "threads", "iterations", "real_time", "cpu_time", "time_unit",
        "family_index", "per_family_instance_index", "aggregate_name",
        "aggregate_unit", "error_occurred", "error_message", "label"}
figures = []
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    bench = b["name"].split("/")[0]
    for key, value in b.items():
        if key not in skip and isinstance(value, (int, float)):
            figures.append((key, bench, value))
reporters = {}
for key, bench, _ in figures:
    reporters.setdefault(key, set()).add(bench)
for key, bench, value in figures:
    name = key
    if len(reporters[key]) > 1 and not bench.startswith("BM_WholeTester"):
        name = f"{key}@{bench}"
    print(f"bench: {name} {value:.6g} {unit(key)}")
PY
grep '^bench: ' "$process" || true
# The size of the real DOS program, built from the same core.
"$here/../platform/dos/build.sh" --bench "$build/dos" | grep '^bench: ' || status=$?
exit $status
