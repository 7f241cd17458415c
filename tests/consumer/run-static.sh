#!/usr/bin/env bash
# Builds the static libraries (-DBUILD_SHARED_LIBS=OFF), installs them into
# a scratch prefix, then links the consumers against them and runs them:
# through find_package, and through pkg-config --static as a fully static
# program. ZelCommon is on the C library's heap here: Debian ships mimalloc
# as a shared library only, which a fully static program cannot take.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/linux-static
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --preset linux -B "$build" -DBUILD_SHARED_LIBS=OFF -DZEL_BUILD_TESTS=OFF \
    -DZEL_COMMON_HEAP=libc >/dev/null
cmake --build "$build" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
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
cc -static -std=c89 -pedantic -Wall -Werror tests/consumer/consumer.c -o "$prefix/consumer-static" \
    $(pkg-config --static --cflags --libs zelcomputeritem)
readelf -d "$prefix/consumer-static" | grep -q NEEDED && { echo "consumer-static is not static" >&2; exit 1; }
[ "$("$prefix/consumer-static" "$sample" pc-a)" = "$expected" ]
echo "fully static consumer through pkg-config --static: ok"
