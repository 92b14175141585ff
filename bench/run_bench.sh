#!/bin/sh
# Runs every in-process benchmark of a release build and prints, after
# Google Benchmark's own table, one line per figure:
#   bench: NAME VALUE UNIT
# Figures are the benchmarks' user counters; the unit comes from the
# counter's name (see units below).
set -eu
build=${1:-build-bench}
out="$build/bench.json"
"$build/bench/korvalis_bench" --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
units = {"line_rate": "ratio", "lost": "bytes", "cells_per": "cells",
         "sim_speed": "sim_s/host_s", "window_stream_rate": "ratio"}
def unit(name):
    for prefix, u in units.items():
        if name.startswith(prefix):
            return u
    return "count"
skip = {"name", "run_name", "run_type", "repetitions", "repetition_index",
        "threads", "iterations", "real_time", "cpu_time", "time_unit",
        "family_index", "per_family_instance_index", "aggregate_name",
        "aggregate_unit", "error_occurred", "error_message", "label"}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    for key, value in b.items():
        if key not in skip and isinstance(value, (int, float)):
            print(f"bench: {key} {value:.6g} {unit(key)}")
PY
