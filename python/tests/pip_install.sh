#!/usr/bin/env bash
# pip's build of the package from python/, offline, with Debian's setuptools
# and wheel (--no-build-isolation): installed into a new virtual
# environment that sees them, then the README's example run from there, on
# the libraries inside the package.
set -euo pipefail
cd "$(dirname "$0")/../.."
python=${1:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" -m venv --system-site-packages "$work/env"
"$work/env/bin/pip" install --no-index --no-build-isolation -q ./python
[ "$(cd examples && "$work/env/bin/python" py_edit_list.py)" = "$(cat tests/consumer/cpp_edit_list.expected)" ]
"$work/env/bin/python" -c '
import zelcomputeritem
maps = open("/proc/self/maps").read()
assert "/site-packages/zelcomputeritem/libZelComputerItem.so.1" in maps, maps'
echo "pip install ./python: ok"
