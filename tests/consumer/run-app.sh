#!/usr/bin/env bash
# Builds tests/consumer/app, a user's project, with ZelComputerItem taken
# each way the README shows: find_package of an install of BUILD-DIR,
# add_subdirectory of these sources, FetchContent from this repository at
# this commit, as it is (it has no tags). Each time the README's C and C++ examples link
# ZelComputerItem::ZelComputerItem and run; the parent project's build holds
# nothing of the library's tests, tool, examples, manual or Python module.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/linux}
source=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
# The project in a folder of its own, the sources in ./ZelComputerItem as
# a user would keep them.
mkdir -p "$scratch/project/tests/consumer"
cp -R tests/consumer/app "$scratch/project/tests/consumer/app"
ln -s "$source/examples" "$scratch/project/examples"
ln -s "$source" "$scratch/project/tests/consumer/app/ZelComputerItem"
commit=$(git rev-parse HEAD)

for how in find_package add_subdirectory FetchContent; do
    out=$scratch/build-$how
    cmake -S "$scratch/project/tests/consumer/app" -B "$out" -G Ninja -DZEL_HOW=$how \
        -DCMAKE_PREFIX_PATH="$scratch/prefix" -DZEL_REPOSITORY="$source" -DZEL_COMMIT="$commit" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; exit 1; }
    cmake --build "$out" >>"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
    [ "$(cd examples && "$out/app")" = "PC-A is 10.0.0.5" ]
    [ "$(cd examples && "$out/cpp_app")" = "$(cat tests/consumer/cpp_edit_list.expected)" ]
    if [ $how != find_package ]; then
        # Only the modules: no test, tool, example, manual or Python target.
        targets=$(cmake --build "$out" -- -t targets all)
        if grep -E '^(zel_tests|common_tests|zelcomputers|find_pc_a|zel_manual|gtest|zelcomputeritem_core)[:.]' <<<"$targets"; then
            echo "$how builds more than the modules (above)" >&2
            exit 1
        fi
        grep -q '^ZelComputerItem:' <<<"$targets" || { echo "$how: no ZelComputerItem target" >&2; exit 1; }
    fi
    echo "app and cpp_app through $how: ok"
done
