#!/usr/bin/env bash
# A user's console project on the NuGet package: the README's commands (a
# new project, the example as its Program.cs, the package from the folder
# zel_nuget packed it into) run as written in the source tree, then the
# example run beside the sample list, printing what the C++ example
# prints; then the same project published self-contained for win-x86 and
# for win-x64, each with the package's DLLs of its platform, and run under
# Wine. Packages go to a scratch cache, so the package restored is the one
# just packed, not one cached before under the same version.
set -euo pipefail
cd "$(dirname "$0")/.."
ls build/linux/nuget/ZelComputerItem.*.nupkg >/dev/null ||
    { echo "consumer.sh: no package in build/linux/nuget: build the zel_nuget target first" >&2; exit 1; }
[ ! -e cs_app ] || { echo "consumer.sh: cs_app is there already; nothing done" >&2; exit 1; }
cache=$(mktemp -d)
trap 'rm -rf cs_app "$cache"' EXIT
export NUGET_PACKAGES=$cache
bash tests/docs/run_shown_commands.sh dotnet
[ "$(cd examples && ../cs_app/bin/Release/net10.0/cs_app)" = "$(cat tests/consumer/cpp_edit_list.expected)" ]
# The library the program loaded is the package's.
ls cs_app/bin/Release/net10.0/runtimes/linux-x64/native/libZelComputerItem.so \
    cs_app/bin/Release/net10.0/runtimes/linux-x64/native/libZelComputerItemNet.so >/dev/null
# And each of the package's Linux modules needs only the package's own and
# those of every system .NET runs on: the C and C++ runtimes, and libacl
# and libattr, which coreutils needs. This machine has more (mimalloc), which
# a user's need not.
native=cs_app/bin/Release/net10.0/runtimes/linux-x64/native
for module in "$native"/*; do
    for needed in $(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
        case $needed in
        libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | libstdc++.so.6 | libgcc_s.so.1 | libacl.so.1 | libattr.so.1) ;;
        *) [ -e "$native/$needed" ] || { echo "the package's ${module##*/} needs $needed, which it does not hold" >&2; exit 1; } ;;
        esac
    done
done

mkdir -p build/dotnet-wine
export WINEPREFIX=$PWD/build/dotnet-wine/prefix WINEDEBUG=-all DISPLAY=
for rid in win-x86 win-x64; do
    dotnet publish cs_app -c Release -r $rid --self-contained -p:RuntimeFrameworkVersion=10.0.12 -nologo -v:q -o cs_app/$rid
    # The package's DLLs for that platform went beside the program.
    for dll in ZelComputerItem.dll ZelComputerItemNet.dll; do
        python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
            build/linux/nuget/ZelComputerItem.*.nupkg runtimes/$rid/native/$dll | cmp - cs_app/$rid/$dll
    done
    printed=$(cd examples && sh ../cmake/wine-run.sh ../cs_app/$rid/cs_app.exe | tr -d '\r')
    [ "$printed" = "$(cat tests/consumer/cpp_edit_list.expected)" ] || { echo "$rid under Wine printed: $printed" >&2; exit 1; }
done

# A .NET Framework project, which reads no runtimes/ folder: the package's
# .targets puts the DLLs of its PlatformTarget beside the program.
package=$(ls build/linux/nuget/ZelComputerItem.*.nupkg)
version=${package##*/ZelComputerItem.}
version=${version%.nupkg}
for platform in x86 x64; do
    out=$PWD/build/dotnet/framework-consumer/$platform
    dotnet build dotnet/framework-consumer -c Release -nologo -v:q -p:PlatformTarget=$platform \
        -p:ZelPackageVersion="$version" -p:RestoreAdditionalProjectSources="$PWD/build/linux/nuget" \
        -p:ArtifactsPath="$out/artifacts" -o "$out/program"
    want=$([ $platform = x86 ] && echo pei-i386 || echo pei-x86-64)
    for dll in ZelComputerItem.dll ZelCommon.dll ZelComputerItemNet.dll; do
        objdump -f "$out/program/$dll" | grep -q "file format $want" ||
            { echo "the .NET Framework $platform program has no $want $dll" >&2; exit 1; }
    done
done
echo "a console project on the NuGet package, on Linux and for win-x86 and win-x64 under Wine; .NET Framework projects for x86 and x64: ok"
