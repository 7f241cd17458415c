#!/usr/bin/env bash
# Packs a mingw build's release ZIP, unpacks it, checks its layout, then
# builds a consumer against the unpacked folder with the build's cross
# toolchain, twice (through find_package, and through the MSVC import
# libraries the way an MSVC project links), and runs both under Wine with
# the ZIP's DLLs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: run-windows.sh BUILD-DIR, the build folder of a mingw preset}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --build "$build" --target package >/dev/null
zips=("$build"/packages/ZelComputerItem-*-win*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "not one ZIP: ${zips[*]}" >&2; exit 1; }
zip=$(realpath "${zips[0]}")
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
unpacked=$scratch/unpacked
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")

for file in bin/ZelComputerItem.dll bin/ZelCommon.dll bin/zelcomputers.exe \
    lib/ZelComputerItem.lib lib/ZelCommon.lib lib/libZelComputerItem.dll.a lib/libZelCommon.dll.a \
    lib/cmake/ZelComputerItem/ZelComputerItemConfig.cmake include/ZelComputerItem.h include/ZelComputerItem.hpp \
    include/ZelCommon.h include/ZelPlatform.h LICENSE README.md doc/html/index.html \
    doc/html/ZelComputerItem_8h.html doc/html/classzel_1_1ComputerList.html; do
    [ -f "$unpacked/$file" ] || { echo "missing from the ZIP: $file" >&2; exit 1; }
done
# The README, the ZIP's own, links to the HTML reference beside it.
grep -qF '(doc/html/index.html)' "$unpacked/README.md" ||
    { echo "the ZIP's README.md does not link doc/html/index.html" >&2; exit 1; }
if find "$unpacked" -name '*.debug' | grep -q .; then
    echo "debug files in the ZIP:" $(find "$unpacked" -name '*.debug') >&2
    exit 1
fi

toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
cmake -S tests/consumer -B "$scratch/consumer-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$unpacked" >/dev/null
cmake --build "$scratch/consumer-build" >/dev/null

# The toolchain's compiler and flags, the runtime's among them.
cache=$scratch/consumer-build/CMakeCache.txt
cc=$(sed -n 's/^set(CMAKE_C_COMPILER "\(.*\)")$/\1/p' "$scratch"/consumer-build/CMakeFiles/*/CMakeCCompiler.cmake)
read -ra cflags <<<"$(sed -n 's/^CMAKE_C_FLAGS:[A-Z]*=//p' "$cache")"
read -ra ldflags <<<"$(sed -n 's/^CMAKE_EXE_LINKER_FLAGS:[A-Z]*=//p' "$cache")"
"$cc" "${cflags[@]}" "${ldflags[@]}" -std=c89 -pedantic -Wall -Werror -static -I"$unpacked/include" \
    tests/consumer/consumer.c "$unpacked/lib/ZelComputerItem.lib" "$unpacked/lib/ZelCommon.lib" \
    -o "$scratch/consumer-lib.exe"

# Built for the ZIP's runtime: a FILE* crosses into its DLL.
objdump=$(sed -n 's/^CMAKE_OBJDUMP:[A-Z]*=//p' "$cache")
flavour=${zip##*-}
flavour=${flavour%.zip}
for program in "$scratch/consumer-build/consumer.exe" "$scratch/consumer-lib.exe"; do
    imports=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
    case $flavour in
        msvcrt) grep -qx 'msvcrt.dll' <<<"$imports" && ! grep -q '^api-ms-win-crt-\|^ucrtbase' <<<"$imports" ;;
        ucrt) grep -q '^api-ms-win-crt-\|^ucrtbase' <<<"$imports" && ! grep -q '^msvcr' <<<"$imports" ;;
        *) false ;;
    esac || { echo "$(basename "$program") imports, for the $flavour ZIP:" $imports >&2; exit 1; }
done

export WINEPREFIX=${WINEPREFIX:-$(realpath "$build")/wineprefix} WINEDEBUG=-all DISPLAY=
WINEPATH=Z:$(printf '%s' "$unpacked/bin" | tr / '\\')
export WINEPATH
sample=examples/computers.txt
expected=$'10.0.0.5 PC-A'
for program in "$scratch/consumer-build/consumer.exe" "$scratch/consumer-build/consumer_cpp.exe" \
    "$scratch/consumer-lib.exe"; do
    output=$(wine "$program" "$sample" pc-a | tr -d '\r')
    [ "$output" = "$expected" ] || { echo "$(basename "$program"): '$output'" >&2; exit 1; }
done
output=$(cd examples && wine "$scratch/consumer-build/cpp_edit_list.exe" | tr -d '\r')
[ "$output" = "$(cat tests/consumer/cpp_edit_list.expected)" ] || { echo "cpp_edit_list.exe: '$output'" >&2; exit 1; }
echo "find_package consumers, C and C++, the README's C++ example and .lib consumer on the unpacked ZIP: ok"
