#!/usr/bin/env bash
# Compares the three libraries of the x86-64 Linux build with the ABI
# baseline here (abidiff, Debian's abigail-tools). With --update, writes
# the baseline from the build instead: README.md, "The ABI baseline", says
# when that is allowed.
#   bash abi/check.sh [--update] [BUILD_DIR]    (default build/linux)
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
if [ "${1:-}" = --update ]; then
    update=1
    shift
fi
build=${1:-build/linux}

if ! readelf -h "$build/lib/libZelComputerItem.so.1" | grep -q 'Machine: *Advanced Micro Devices X86-64'; then
    echo "$build is not an x86-64 build: the baseline is of x86-64" >&2
    exit 2
fi

status=0
for library in libZelComputerItem.so.1 libZelCommon.so.1 libZelPlatform.so.1; do
    binary=$build/lib/$library
    baseline=abi/$library.abi
    if ((update)); then
        abidw --exported-interfaces-only \
            --no-corpus-path --no-comp-dir-path --short-locs --out-file "$baseline" "$binary"
        echo "$baseline: written"
        continue
    fi
    rc=0
    abidiff --exported-interfaces-only --suppressions abi/libc.suppr \
        "$baseline" "$binary" || rc=$?
    # abidiff's status bits: 1 error, 2 usage error, 4 an ABI change,
    # 8 an incompatible one.
    if ((rc & 3)); then
        echo "$library: abidiff failed (status $rc)" >&2
        status=1
    elif ((rc & 8)); then
        echo "$library: INCOMPATIBLE ABI change against $baseline" >&2
        status=1
    elif ((rc & 4)); then
        echo "$library: ABI change against $baseline (update the baseline only if it is allowed)" >&2
        status=1
    else
        echo "$library: same ABI as $baseline"
    fi
done
exit $status
