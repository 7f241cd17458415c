#!/usr/bin/env bash
# Runs every fuzz target at once for SECONDS (default 60) from the seeds in
# fuzz/corpus; what a run finds new goes to build/fuzz/corpus, crashes to
# build/fuzz/findings, each target's whole output to build/fuzz/<target>.log.
# Fails when any target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
targets=(text_reader flat_image edits list_file)
pids=()
for target in "${targets[@]}"; do
    mkdir -p "build/fuzz/corpus/$target"
    "build/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$target-" \
        "build/fuzz/corpus/$target" "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 &
    pids+=("$!")
done
status=0
for i in "${!targets[@]}"; do
    echo "=== fuzz_${targets[$i]} for ${seconds}s"
    wait "${pids[$i]}" || { status=1; echo "fuzz_${targets[$i]} failed; its output:"; tail -n 60 "build/fuzz/${targets[$i]}.log"; }
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)|ERROR|SUMMARY|check failed|Done' \
        "build/fuzz/${targets[$i]}.log" || :
done
exit "$status"
