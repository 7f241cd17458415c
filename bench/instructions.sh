#!/usr/bin/env bash
# Prints callgrind's steady-state instructions per operation for the library
# and each floor: every case runs FEW and MANY times, and the difference is
# divided by MANY - FEW, so the first, cold calls drop out. Counted only
# inside the *_once functions (and what they call). The argument is a build
# folder holding bin/zel_bench (default: the bench preset's, built here).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-}
if [ -z "$build" ]; then
    build=build/bench
    cmake --preset bench >/dev/null
    cmake --build --preset bench >/dev/null
fi
bench=$build/bin/zel_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # case calls -> instructions
    valgrind --tool=callgrind --toggle-collect='*_once*' \
        --callgrind-out-file="$out/cg" "$bench" "--calls=$1:$2" 2>/dev/null
    awk '/^(summary|totals):/ { print $2; exit }' "$out/cg"
}

per_op() { # case few many
    local a b
    a=$(count "$1" "$2")
    b=$(count "$1" "$3")
    echo $(((b - a) / ($3 - $2)))
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "instructions per operation, steady state; lib/other = library / other, below 1 = library runs fewer"
printf '%-34s %14s %14s %10s\n' case 'library Ir/op' 'other Ir/op' 'lib/other'
row() { # label library-case other-case few many
    local lib other
    lib=$(per_op "$2" "$4" "$5")
    other=$(per_op "$3" "$4" "$5")
    printf '%-34s %14d %14d %10s\n' "$1" "$lib" "$other" "$(ratio "$lib" "$other")"
}
row "read 4096 vs physical floor"     read read_physical_floor 2 6
row "read 4096 vs contract floor"     read read_floor 2 6
row "read 4096 vs idiomatic C++"      read read_cpp 2 6
row "image 4096 vs floor"             image image_floor 2 6
row "EqualIP hit vs floor"            find_equalip_hit find_equalip_floor_hit 10 110
row "EqualIP miss vs floor"           find_equalip_miss find_equalip_floor_miss 10 110
row "Similar hit vs floor (fold)"     find_similar_hit find_similar_floor_hit 10 110
row "Similar miss vs floor (fold)"    find_similar_miss find_similar_floor_miss 10 110
row "Similar hit vs strcasecmp"       find_similar_hit find_similar_strcasecmp_hit 10 110
