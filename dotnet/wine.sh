#!/usr/bin/env bash
# The .NET tests under Wine: the xunit program, published self-contained
# for Windows, run against a mingw-w64 UCRT build's DLLs (the library and
# the suite's ZelCommon double, so the memory cases run too; the .NET
# face's companion ZelComputerItemNet.dll).
#
#   wine.sh x86   win-x86 on build/mingw-i686-ucrt
#   wine.sh x64   win-x64 on build/mingw-x86_64-ucrt
#
# x64, under Debian's Wine 8.0: the runtime's write-xor-execute mapping is
# off, since with it on a program that makes dynamic methods on several
# threads at once (the test runner does) dies when the finalizer releases
# them ("Internal CLR error" in DynamicResolver's finalizer); and the test
# program calls its test methods through emitted stubs (its .csproj says
# why).
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:?usage: wine.sh x86 | x64} in
    x86) rid=win-x86 build=build/mingw-i686-ucrt ;;
    x64) rid=win-x64 build=build/mingw-x86_64-ucrt; export DOTNET_EnableWriteXorExecute=0 ;;
    *) echo "wine.sh: x86 or x64, not $1" >&2; exit 2 ;;
esac
for dll in bin/ZelComputerItem.dll bin/ZelComputerItemNet.dll tests/ZelCommon.dll; do
    [ -f "$build/$dll" ] || { echo "wine.sh: no $dll in $build: build its preset first" >&2; exit 1; }
done
out=build/dotnet-wine/$rid
rm -rf "$out"
dotnet publish dotnet/tests -c Release -r "$rid" --self-contained -nologo -v:q \
    -p:ArtifactsPath="$PWD/$out/artifacts" -o "$out/program"
# The double in place of ZelCommon, beside the library that loads it.
cp "$build/bin/ZelComputerItem.dll" "$build/bin/ZelComputerItemNet.dll" "$build/tests/ZelCommon.dll" "$out/program/"
mkdir -p build/dotnet-wine
export WINEPREFIX=$PWD/build/dotnet-wine/prefix WINEDEBUG=-all DISPLAY=
ZEL_COMMON_DOUBLE=1 sh cmake/wine-run.sh "$out/program/ZelComputerItem.Tests.exe" -noColor
