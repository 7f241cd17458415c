#!/usr/bin/env bash
# The performance report that the README quotes, in one run: two builds
# (ZelCommon on mimalloc, as the bench preset finds it, and on the C
# library's heap), each timed in paired rounds with glibc's heap as it
# comes and held (GLIBC_TUNABLES below), the second also with glibc's
# thread cache enlarged, then the instruction counts of both builds and the
# memory of one list; last the Python module against the idiomatic
# pure-Python reader, and the .NET library against a plain C# reader, on
# the modules its NuGet package ships and on both builds. ROUNDS rounds
# (default 21).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-21}
held=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432:glibc.malloc.top_pad=67108864
# For context: glibc's thread cache keeps 7 released blocks of a size by
# default; this lets it keep a whole list's.
tcache=glibc.malloc.tcache_count=16384

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset bench -B build/bench-libc -DZEL_COMMON_HEAP=libc >/dev/null
cmake --build build/bench-libc >/dev/null
grep -qx 'ZEL_COMMON_HEAP:STRING=mimalloc' build/bench/CMakeCache.txt ||
    { echo "build/bench is not on mimalloc (libmimalloc-dev missing?)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "started $(date -u '+%F %T') UTC; $(nproc) cores; load average$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
echo "CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "glibc $(getconf GNU_LIBC_VERSION | cut -d' ' -f2); mimalloc $(dpkg-query -W -f='${Version}' libmimalloc2.0 2>/dev/null || echo '?')"
echo "glibc's heap held: GLIBC_TUNABLES=$held"
echo "ratios: library / other, below 1 = library faster; each round runs every operation once, in a new random order"
echo

# The settings one after another, each its own process; the pairs within
# a setting share their rounds.
env -u GLIBC_TUNABLES build/bench/bin/zel_bench "--rounds=$rounds" >"$out/mimalloc"
GLIBC_TUNABLES=$held build/bench/bin/zel_bench "--rounds=$rounds" >"$out/mimalloc-held"
env -u GLIBC_TUNABLES build/bench-libc/bin/zel_bench "--rounds=$rounds" >"$out/libc"
GLIBC_TUNABLES=$held build/bench-libc/bin/zel_bench "--rounds=$rounds" >"$out/libc-held"
GLIBC_TUNABLES=$held:$tcache build/bench-libc/bin/zel_bench "--rounds=$rounds" >"$out/libc-tcache"
python3 bench/report.py \
    "mimalloc=ZelCommon on mimalloc, glibc's heap as it comes=$out/mimalloc" \
    "mimalloc-held=ZelCommon on mimalloc, glibc's heap held=$out/mimalloc-held" \
    "libc=ZelCommon on the C library's heap, as it comes=$out/libc" \
    "libc-held=ZelCommon on the C library's heap, held=$out/libc-held" \
    "libc-tcache=ZelCommon on the C library's heap, held, thread cache holding a list (tcache_count 16384)=$out/libc-tcache"
echo
echo "load average at the end of the timing:$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
echo

echo "== instructions, ZelCommon on mimalloc"
bash bench/instructions.sh build/bench
echo
echo "== instructions, ZelCommon on the C library's heap"
bash bench/instructions.sh build/bench-libc
echo

for build in bench bench-libc; do
    build/$build/bin/zel_bench --benchmark_filter=BM_Memory_List4096 \
        --benchmark_out="$out/memory.json" --benchmark_out_format=json >/dev/null 2>&1
    python3 bench/table.py "$out/memory.json" | sed -n '/^memory/,$p'
done

# The builds' own Python: Debian's python3 unless they were told another.
python=$(sed -n 's/^Python_EXECUTABLE:FILEPATH=//p' build/bench/CMakeCache.txt)
for build in bench bench-libc; do
    [ -d build/$build/python/zelcomputeritem ] ||
        { echo "build/$build has no Python module (python3-dev, pybind11-dev missing?)" >&2; exit 1; }
done
echo "== Python: zelcomputeritem, ZelCommon on mimalloc"
PYTHONPATH=build/bench/python "$python" bench/python_read.py "--rounds=$rounds"
echo
echo "== Python: zelcomputeritem, ZelCommon on the C library's heap"
PYTHONPATH=build/bench-libc/python "$python" bench/python_read.py "--rounds=$rounds"
echo
echo "== the tool: check / list, whole runs, ZelCommon on mimalloc"
python3 bench/tool_check.py build/bench/bin/zelcomputers "--rounds=$rounds"

# The .NET library (dotnet/bench/Program.cs) on the modules the NuGet
# package ships (build/linux, which zel_nuget packs), then for context on
# each bench build's.
cmake --preset linux >/dev/null
cmake --build --preset linux --target ZelComputerItem >/dev/null
dotnet build dotnet/bench -c Release -nologo -v:q >/dev/null
for build in linux bench bench-libc; do
    echo
    echo "== .NET: ZelComputerItem ($build$([ $build = linux ] && echo ', as the NuGet package ships it'): ZelCommon on $(sed -n 's/^ZEL_COMMON_HEAP:STRING=//p' build/$build/CMakeCache.txt), $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/$build/CMakeCache.txt)) / a plain C# reader"
    LD_LIBRARY_PATH=build/$build/lib build/dotnet/bin/dotnet_read/release/dotnet_read "--rounds=$rounds"
done
