#!/usr/bin/env bash
# Packs a mingw build's release ZIP, unpacks it, checks its layout, then
# builds a consumer against the unpacked folder with the build's cross
# toolchain, twice (through find_package, and through the MSVC import
# libraries), and an MSVC-style caller with clang and lld-link on the .lib
# files alone, and runs all three under Wine with the ZIP's DLLs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: run-windows.sh BUILD-DIR, the build folder of a mingw preset}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --build "$build" --target package >/dev/null
zips=("$build"/packages/ZelComputerItem-*-win*.zip)
if [ ${#zips[@]} -ne 1 ] || [ ! -f "${zips[0]}" ]; then echo "not one ZIP: ${zips[*]}" >&2; exit 1; fi
zip=$(realpath "${zips[0]}")
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
name=$(basename "$zip" .zip)
# One folder named after the ZIP holds everything, each entry once.
entries=$(python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep="\n")' "$zip")
if grep -v "^$name/" <<<"$entries"; then
    echo "entries outside $name/ (above)" >&2
    exit 1
fi
if sort <<<"$entries" | uniq -d | grep .; then
    echo "entries listed twice in the ZIP (above)" >&2
    exit 1
fi
# Only what the README lists for the ZIP.
if cut -d/ -f2 <<<"$entries" | sort -u | grep -vx 'bin\|lib\|include\|share\|doc\|LICENSE\|README.md'; then
    echo "in the ZIP but not in the README's list (above)" >&2
    exit 1
fi
mkdir "$scratch/unzip"
(cd "$scratch/unzip" && cmake -E tar xf "$zip")
unpacked=$scratch/unzip/$name

for file in bin/ZelComputerItem.dll bin/ZelCommon.dll bin/zelcomputers.exe \
    lib/ZelComputerItem.lib lib/ZelCommon.lib lib/libZelComputerItem.dll.a lib/libZelCommon.dll.a \
    lib/cmake/ZelComputerItem/ZelComputerItemConfig.cmake include/ZelComputerItem.h include/ZelComputerItem.hpp \
    include/ZelCommon.h include/ZelPlatform.h LICENSE README.md doc/html/index.html \
    doc/html/ZelComputerItem_8h.html doc/html/classzel_1_1ComputerList.html; do
    [ -f "$unpacked/$file" ] || { echo "missing from the ZIP: $file" >&2; exit 1; }
done
# The README, the ZIP's own, names the HTML reference beside it, and the
# sample list of the tool's manual is where the README says.
# shellcheck disable=SC2016 # the backquotes are Markdown's
grep -qF '`doc/html/index.html` (in the Windows ZIPs, beside this README)' "$unpacked/README.md" ||
    { echo "the ZIP's README.md does not name doc/html/index.html" >&2; exit 1; }
cmp "$unpacked/share/doc/zelcomputers/examples/computers.txt" examples/computers.txt
if find "$unpacked" -name '*.debug' | grep -q .; then
    echo "debug files in the ZIP:" >&2
    find "$unpacked" -name '*.debug' >&2
    exit 1
fi

# The build's toolchain, for the same CPU and C runtime.
toolchain=()
for setting in CMAKE_TOOLCHAIN_FILE ZEL_MINGW_ARCH ZEL_MINGW_CRT; do
    toolchain+=("-D$setting=$(sed -n "s/^$setting:[A-Z]*=//p" "$build/CMakeCache.txt")")
done
cmake -S tests/consumer -B "$scratch/consumer-build" -G Ninja \
    "${toolchain[@]}" -DCMAKE_PREFIX_PATH="$unpacked" >/dev/null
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
    imports=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]')
    case $flavour in
        msvcrt) grep -qx 'msvcrt.dll' <<<"$imports" && ! grep -q '^api-ms-win-crt-\|^ucrtbase' <<<"$imports" ;;
        ucrt) grep -q '^api-ms-win-crt-\|^ucrtbase' <<<"$imports" && ! grep -q '^msvcr' <<<"$imports" ;;
        *) false ;;
    esac || { echo "$(basename "$program") imports, for the $flavour ZIP:" "${imports//$'\n'/ }" >&2; exit 1; }
done

# An MSVC program, 32-bit ones with the linker's default /SAFESEH: clang
# for the MSVC target and lld-link with nothing but the ZIP's .lib files
# and a kernel32 import library made here for the one function it needs.
case $name in
    *-win32-*) arch=i686 machine=x86 llvm_machine=i386 exit_process=ExitProcess@4 ;;
    *-win64-*) arch=x86_64 machine=x64 llvm_machine=i386:x86-64 exit_process=ExitProcess ;;
esac
printf 'LIBRARY kernel32.dll\nEXPORTS\n    %s\n' "$exit_process" >"$scratch/kernel32.def"
llvm-dlltool -m "$llvm_machine" -k -d "$scratch/kernel32.def" -l "$scratch/kernel32.lib"
clang --target="$arch-pc-windows-msvc" -O2 -Wall -Wextra -Werror -c tests/consumer/msvc_caller.c \
    -o "$scratch/msvc_caller.obj"
lld-link "/machine:$machine" /subsystem:console /entry:caller_main /nodefaultlib \
    "$scratch/msvc_caller.obj" "$unpacked/lib/ZelComputerItem.lib" "$unpacked/lib/ZelCommon.lib" \
    "$scratch/kernel32.lib" /out:"$scratch/msvc-caller.exe"

export WINEPREFIX=${WINEPREFIX:-$(realpath "$build")/wineprefix} WINEDEBUG=-all DISPLAY=
# shellcheck disable=SC1003 # tr's escaped backslash
WINEPATH=Z:$(printf '%s' "$unpacked/bin" | tr / '\\')
export WINEPATH
# One server for these programs, as for the test suite (tests/CMakeLists.txt).
{ wineserver -k || :; wineserver -w && wineserver -p && wine cmd.exe /c exit 0; } </dev/null >/dev/null 2>&1
trap 'wineserver -k; rm -rf "$scratch"' EXIT
wine_run=$(realpath cmake/wine-run.sh)
sample=examples/computers.txt
expected=$'10.0.0.5 PC-A'
for program in "$scratch/consumer-build/consumer.exe" "$scratch/consumer-build/consumer_cpp.exe" \
    "$scratch/consumer-lib.exe"; do
    output=$(sh "$wine_run" "$program" "$sample" pc-a | tr -d '\r')
    [ "$output" = "$expected" ] || { echo "$(basename "$program"): '$output'" >&2; exit 1; }
done
output=$(cd examples && sh "$wine_run" "$scratch/consumer-build/cpp_edit_list.exe" | tr -d '\r')
[ "$output" = "$(cat tests/consumer/cpp_edit_list.expected)" ] || { echo "cpp_edit_list.exe: '$output'" >&2; exit 1; }
sh "$wine_run" "$scratch/msvc-caller.exe" || { echo "msvc-caller.exe failed: exit status $?" >&2; exit 1; }
echo "find_package consumers, C and C++, the README's C++ example, .lib consumer and MSVC-style caller on the unpacked ZIP: ok"
