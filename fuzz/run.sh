#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) from the seeds in
# fuzz/corpus; what a run finds new goes to build/fuzz/corpus, crashes to
# build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
for target in text_reader flat_image edits list_file; do
    mkdir -p "build/fuzz/corpus/$target"
    echo "=== fuzz_$target for ${seconds}s"
    "build/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build/fuzz/findings/ \
        "build/fuzz/corpus/$target" "fuzz/corpus/$target" 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::new_units_added)|ERROR|SUMMARY|check failed|Done'
done
