#!/usr/bin/env bash
# Runs the README's commands for the static libraries as written, in the
# source tree with HOME in a scratch folder: a plain build
# (-DBUILD_SHARED_LIBS=OFF) in build/static, installed into
# $HOME/zel-static, and the README's C example linked fully static and run.
# Then links the consumers against that install and runs them: through
# find_package, and through pkg-config --static as a fully static program.
# ZelCommon is on the C library's heap here: Debian ships mimalloc as a
# shared library only, which a fully static program cannot take.
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" build/app' EXIT
export HOME=$scratch CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
bash tests/docs/run_shown_commands.sh static >"$scratch/readme.log" 2>&1 ||
    { cat "$scratch/readme.log" >&2; exit 1; }
readelf -d build/app | grep -q NEEDED && { echo "the README's static app is not static" >&2; exit 1; }
echo "the README's static build, install and fully static example: ok"
prefix=$HOME/zel-static
libdir=$(dirname "$(find "$prefix" -name zelcomputeritem.pc)")/..
for archive in libZelComputerItem.a libZelCommon.a libZelPlatform.a; do
    [ -f "$libdir/$archive" ] || { echo "not installed: $archive" >&2; exit 1; }
done
if find "$prefix" -name '*.so*' | grep .; then
    echo "shared libraries in a static install (above)" >&2
    exit 1
fi

sample=examples/computers.txt
expected=$'10.0.0.5 PC-A'
# Linked into the program, the modules are not loaded at run time.
no_zel_needed() {
    if readelf -d "$1" | grep -i 'NEEDED.*libZel'; then
        echo "$(basename "$1") loads a Zel module (above)" >&2
        return 1
    fi
}

source tests/consumer/find_package_consumers.sh
run_find_package_consumers "$prefix" no_zel_needed
echo "find_package consumers on the static libraries, C and C++, and the README's examples: ok"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046 # pkg-config's flags are words
cc -static -std=c89 -pedantic -Wall -Werror tests/consumer/consumer.c -o "$prefix/consumer-static" \
    $(pkg-config --static --cflags --libs zelcomputeritem)
readelf -d "$prefix/consumer-static" | grep -q NEEDED && { echo "consumer-static is not static" >&2; exit 1; }
[ "$("$prefix/consumer-static" "$sample" pc-a)" = "$expected" ]
echo "fully static consumer through pkg-config --static: ok"
