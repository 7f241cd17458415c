#!/usr/bin/env bash
# Builds the benchmarks, runs every case in random interleaved order with
# repetitions (extra arguments go to the benchmark binary and win), and
# prints the table of medians, spreads and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
results=$(mktemp "${TMPDIR:-/tmp}/zel-bench-results-XXXXXX.json")
trap 'rm -f "$results" "$results.log"' EXIT
build/bench/bin/zel_bench --benchmark_enable_random_interleaving=true \
    --benchmark_repetitions=9 --benchmark_min_time=0.1 \
    --benchmark_out="$results" --benchmark_out_format=json "$@" >/dev/null 2>"$results.log" ||
    { cat "$results.log" >&2; exit 1; }
grep -E '^(Run on|Load Average)' "$results.log" || true
cp "$results" build/bench/results.json
python3 bench/table.py build/bench/results.json
