#!/usr/bin/env bash
# The .NET tests under Wine: the xunit program, published self-contained
# for Windows, run against a mingw-w64 UCRT build's DLLs (the library and
# the suite's ZelCommon double, so the memory cases run too; the .NET
# face's companion ZelComputerItemNet.dll).
#
#   wine.sh x86   win-x86 on build/mingw-i686-ucrt (CI runs this one)
#   wine.sh x64   win-x64 on build/mingw-x86_64-ucrt
#
# x64: .NET 10's win-x64 runtime under Debian's Wine 8.0 dies in a
# finalizer ("Internal CLR error", in DynamicResolver's) unless its
# write-xor-execute mapping is off, and with it off a whole run still
# stops making progress after a dozen tests that each pass alone; so CI
# runs x86 alone, and x64 is here to be tried on another Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:?usage: wine.sh x86 | x64} in
    x86) rid=win-x86 build=build/mingw-i686-ucrt ;;
    x64) rid=win-x64 build=build/mingw-x86_64-ucrt; export DOTNET_EnableWriteXorExecute=0 ;;
    *) echo "wine.sh: x86 or x64, not $1" >&2; exit 2 ;;
esac
[ -f "$build/bin/ZelComputerItem.dll" ] && [ -f "$build/bin/ZelComputerItemNet.dll" ] && [ -f "$build/tests/ZelCommon.dll" ] ||
    { echo "wine.sh: no DLLs in $build: build its preset first" >&2; exit 1; }
out=build/dotnet-wine/$rid
rm -rf "$out"
dotnet publish dotnet/tests -c Release -r "$rid" --self-contained -nologo -v:q \
    -p:ArtifactsPath="$PWD/$out/artifacts" -o "$out/program"
# The double in place of ZelCommon, beside the library that loads it.
cp "$build/bin/ZelComputerItem.dll" "$build/bin/ZelComputerItemNet.dll" "$build/tests/ZelCommon.dll" "$out/program/"
mkdir -p build/dotnet-wine
export WINEPREFIX=$PWD/build/dotnet-wine/prefix WINEDEBUG=-all DISPLAY=
ZEL_COMMON_DOUBLE=1 sh cmake/wine-run.sh "$out/program/ZelComputerItem.Tests.exe" -noColor
