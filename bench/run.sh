#!/usr/bin/env bash
# Builds the benchmarks, runs them (extra arguments go to the benchmark
# binary) and prints the table of times and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
build/bench/bin/zel_bench --benchmark_out=build/bench/results.json \
    --benchmark_out_format=json "$@" >/dev/null
python3 bench/table.py build/bench/results.json
