#!/usr/bin/env bash
# Makes the Debian packages and installs them as a user would, with the
# README's commands as written (as root), checks them with lintian, builds
# the C consumer through plain pkg-config and through find_package with no
# path settings, runs it and the tool from PATH, then removes the packages
# with the README's command, also when a step fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)

# apt-get as the README runs it, answering its questions and waiting for
# another apt-get or dpkg to finish.
cat >"$work/apt.conf" <<'CONF'
APT::Get::Assume-Yes "true";
DPkg::Lock::Timeout "600";
quiet "2";
CONF
export APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive
names=(libzelcomputeritem1 libzelcomputeritem-dev zelcomputers python3-zelcomputeritem zelcomputeritem-dbg)
cleanup() {
    local status=$?
    if ! bash tests/docs/run_shown_commands.sh removal >"$work/removal.log" 2>&1; then
        cat "$work/removal.log" >&2
        apt-get purge "${names[@]}" >/dev/null 2>&1 || true
        status=1
    fi
    for name in "${names[@]}"; do
        if dpkg-query -W -f '${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
            echo "$name is still installed after the README's removal" >&2
            status=1
        fi
    done
    # Nothing of the Python module's is left, its byte-compiled files included.
    if [ -e /usr/lib/python3/dist-packages/zelcomputeritem ]; then
        echo "the Python module is left after the README's removal" >&2
        status=1
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT
bash tests/docs/run_shown_commands.sh packages >"$work/packages.log" 2>&1 ||
    { cat "$work/packages.log" >&2; exit 1; }
debs=(build/linux-deb/packages/*.deb)
built=()
for deb in "${debs[@]}"; do
    built+=("$(dpkg-deb -f "$deb" Package)")
done
echo "packages: ${built[*]}"
[ "$(printf '%s\n' "${built[@]}" | sort)" = "$(printf '%s\n' "${names[@]}" | sort)" ] ||
    { echo "built ${built[*]}, where the README names ${names[*]}" >&2; exit 1; }
for name in "${names[@]}"; do
    dpkg-query -W -f '${Status}' "$name" | grep -q 'install ok installed' ||
        { echo "$name is not installed after the README's install" >&2; exit 1; }
done

lintian --fail-on error "${debs[@]}"

sample=examples/computers.txt
expected=$'10.0.0.5 PC-A'
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# shellcheck disable=SC2046 # pkg-config's flags are words
cc -std=c89 -pedantic -Wall -Werror tests/consumer/consumer.c -o "$work/consumer-pc" \
    $(pkg-config --cflags --libs zelcomputeritem)
[ "$("$work/consumer-pc" "$sample" pc-a)" = "$expected" ]
# (Whole outputs are read before matching: grep -q would end a pipe early.)
[[ $(ldd "$work/consumer-pc") =~ "=> "(/usr)?/lib/$multiarch/libZelComputerItem\.so\.1" " ]]
echo "pkg-config consumer: ok"

cmake -S tests/consumer -B "$work/consumer-cmake" -G Ninja >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
[ "$("$work/consumer-cmake/consumer" "$sample" pc-a)" = "$expected" ]
echo "find_package consumer: ok"

[ "$(command -v zelcomputers)" = /usr/bin/zelcomputers ]
[[ $(zelcomputers list "$sample") =~ (^|$'\n')10\.0\.0\.5\ +PC-A($'\n'|$) ]]
# Its manual, compressed as Debian ships manuals, and the sample list the
# manual names.
gzip -t /usr/share/man/man1/zelcomputers.1.gz
cmp /usr/share/doc/zelcomputers/examples/computers.txt "$sample"
echo "zelcomputers from PATH, its manual and the sample list: ok"

# The library's manual, compressed, where man finds it, and the HTML.
for name in zelcomputeritem ZelCreateComputerList ZelAlloc GetLastError; do
    [ "$(man -w 3 "$name")" = "/usr/share/man/man3/$name.3.gz" ]
    gzip -t "/usr/share/man/man3/$name.3.gz"
done
[ -f /usr/share/doc/zelcomputeritem/html/index.html ]
[ -f /usr/share/doc/zelcomputeritem/html/zelcomputeritem-python.html ]
echo "section 3 manual and HTML reference: ok"

# The Python module, for Debian's python3, from Debian's folder for it, on
# the packaged library; byte-compiled by its package.
module=/usr/lib/python3/dist-packages/zelcomputeritem
[ "$(/usr/bin/python3 -c 'import zelcomputeritem; print(zelcomputeritem.__file__)')" = "$module/__init__.py" ]
[[ $(ldd "$module"/_core.*.so) =~ "=> "(/usr)?/lib/$multiarch/libZelComputerItem\.so\.1" " ]]
[ "$(cd examples && /usr/bin/python3 py_edit_list.py)" = "$(cat tests/consumer/cpp_edit_list.expected)" ]
ls "$module"/__pycache__/__init__.cpython-*.pyc >/dev/null
# Its distribution's metadata, which importlib.metadata reads: the
# package's upstream version.
version=$(dpkg-query -W -f='${Version}' python3-zelcomputeritem)
version=${version%-*}
[ "$(/usr/bin/python3 -c 'import importlib.metadata as m, zelcomputeritem as z; print(m.version("zelcomputeritem"), z.__version__)')" = "$version $version" ]
echo "python3-zelcomputeritem: ok"

# The commands the README shows for the installed packages, and the
# manual pages' own, as written.
mapfile -t pages < <(dpkg -L libzelcomputeritem-dev zelcomputers | grep '/man/man[1-9]/.*\.gz$')
bash tests/docs/run_shown_commands.sh installed "${pages[@]}" >"$work/shown.log" 2>&1 ||
    { cat "$work/shown.log" >&2; exit 1; }
echo "the README's and the pages' commands: ok"

# The shipped library is stripped; its debug information is where a
# debugger looks for it by build ID.
library=/usr/lib/$multiarch/libZelComputerItem.so.1
if [[ $(readelf -S "$library") =~ \.debug_info|\.symtab ]]; then
    echo "$library is not stripped" >&2
    exit 1
fi
build_id=$(readelf -n "$library" | sed -n 's/.*Build ID: *//p')
[[ $(readelf -S "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug") =~ \.debug_info ]]
echo "stripped, debug information by build ID: ok"

