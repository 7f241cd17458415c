#!/usr/bin/env bash
# Builds the release artifacts of the checked-out commit twice, each in a
# clone of its own (two folders of different path lengths) at a different
# time, and compares every byte: the Debian packages and the .tar.gz (with
# the shared libraries in them), a Windows ZIP (its DLLs and .lib files),
# the static libraries, and the NuGet package (with the UCRT DLLs in it).
# The second build runs (as root) with the first's libzelcomputeritem1
# installed, as on a machine where a user installed the packages, which
# dpkg-shlibdeps must not heed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD/build/reproducible
rm -rf "$root"
installed_here=
cleanup() {
    [ -z "$installed_here" ] || dpkg --purge libzelcomputeritem1 >/dev/null
}
trap cleanup EXIT

build() { # folder preset [cache settings...]
    local dir=$1 preset=$2
    shift 2
    cmake --preset "$preset" -B "$dir" -DZEL_BUILD_TESTS=OFF "$@" >/dev/null
    cmake --build "$dir" >/dev/null
}
for folder in one the-second-folder; do
    git clone -q "$PWD" "$root/$folder"
    git -C "$root/$folder" checkout -q "$(git rev-parse HEAD)"
    (
        cd "$root/$folder"
        build build/deb linux-deb
        cmake --build build/deb --target package >/dev/null
        build build/zip mingw-i686
        cmake --build build/zip --target package >/dev/null
        build build/static linux -DBUILD_SHARED_LIBS=OFF
        # The UCRT DLLs for the NuGet package, compared inside it.
        build build/ucrt32 mingw-i686-ucrt
        build build/ucrt64 mingw-x86_64-ucrt
        build build/nuget linux -DZEL_BUILD_DOTNET=ON -DZEL_BUILD_PYTHON=OFF -DZEL_BUILD_DOCS=OFF \
            -DZEL_DOTNET_WIN_X86="$PWD/build/ucrt32/bin" -DZEL_DOTNET_WIN_X64="$PWD/build/ucrt64/bin"
        cmake --build build/nuget --target zel_nuget >/dev/null
    )
    if [ "$folder" = one ] && [ "$(id -u)" = 0 ] &&
        ! dpkg-query -W -f '${Status}' libzelcomputeritem1 2>/dev/null | grep -q 'ok installed'; then
        dpkg -i "$root"/one/build/deb/packages/libzelcomputeritem1_*.deb >/dev/null
        installed_here=yes
    fi
    sleep 1
done
[ -n "$installed_here" ] ||
    echo "note: both builds ran with libzelcomputeritem1 as it was on this machine" >&2

# A package states each of its dependencies once.
for deb in "$root"/*/build/deb/packages/*.deb; do
    twice=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//' | sort | uniq -d)
    [ -z "$twice" ] || { echo "$deb depends on $twice more than once" >&2; exit 1; }
done

cd "$root/one/build"
files=$(find . -path '*/_CPack_Packages' -prune -o -type f \( -name '*.so.*' -o -name '*.dll' \
    -o -name '*.lib' -o -name '*.a' -o -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' -o -name '*.nupkg' \) \
    -not -path '*/dotnet/*' -not -path './ucrt*' -print | sort)
for kind in '\.so\.' '\.dll$' '\.lib$' '[^l]\.a$' '\.dll\.a$' '\.deb$' '\.tar\.gz$' '\.zip$' '\.nupkg$'; do
    grep -q "$kind" <<<"$files" || { echo "no artifact matching $kind was built" >&2; exit 1; }
done
differ=()
while IFS= read -r file; do
    cmp -s "$file" "$root/the-second-folder/build/$file" || differ+=("$file")
done <<<"$files"
if ((${#differ[@]})); then
    echo "differ between the two builds: ${differ[*]}" >&2
    exit 1
fi
echo "$(wc -l <<<"$files") artifacts byte-identical in two build folders:" "${files//$'\n'/ }"
