#!/usr/bin/env bash
# Installs the linux build into a scratch prefix, then builds and runs a
# consumer twice: through find_package and through pkg-config.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/linux}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
sample=examples/computers.txt
expected=$'10.0.0.5 PC-A'

source tests/consumer/find_package_consumers.sh
run_find_package_consumers "$prefix"
echo "find_package consumers, C and C++, and the README's C and C++ examples: ok"

# The tool runs from the prefix, wherever it is, and has its manual.
"$prefix/bin/zelcomputers" find --format=tsv "$sample" pc-a | grep -qx $'10.0.0.5\tPC-A'
[ -s "$prefix/share/man/man1/zelcomputers.1" ]
echo "installed zelcomputers and its manual: ok"

# The library's manual: section 3 pages where man looks, and the HTML.
[ "$(MANPATH="$prefix/share/man" man -w 3 zelcomputeritem)" = "$prefix/share/man/man3/zelcomputeritem.3" ]
[ -s "$prefix/share/doc/zelcomputeritem/html/index.html" ]
echo "installed section 3 manual and HTML reference: ok"

libdir=$(dirname "$(find "$prefix" -name zelcomputeritem.pc)")
export PKG_CONFIG_PATH="$libdir"
# shellcheck disable=SC2046 # pkg-config's flags are words
cc -std=c89 -pedantic -Wall -Werror tests/consumer/consumer.c -o "$prefix/consumer-pc" \
    $(pkg-config --cflags --libs zelcomputeritem) -Wl,-rpath,"$(pkg-config --variable=libdir zelcomputeritem)"
[ "$("$prefix/consumer-pc" "$sample" pc-a)" = "$expected" ]
# shellcheck disable=SC2046 # pkg-config's flags are words
c++ -std=c++17 -pedantic -Wall -Wextra -Werror tests/consumer/consumer.cpp -o "$prefix/consumer-pc-cpp" \
    $(pkg-config --cflags --libs zelcomputeritem) -Wl,-rpath,"$(pkg-config --variable=libdir zelcomputeritem)"
[ "$("$prefix/consumer-pc-cpp" "$sample" pc-a)" = "$expected" ]
echo "pkg-config consumers, C and C++: ok"
