#!/usr/bin/env bash
# pip's build of the package from python/, offline, with Debian's setuptools
# and wheel (--no-build-isolation): installed into a new virtual
# environment that sees them, then the README's example run from there, on
# the libraries inside the package.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ ! -e env ] || { echo "pip_install.sh: env is there already; nothing done" >&2; exit 1; }
trap 'rm -rf env' EXIT
bash tests/docs/run_shown_commands.sh pip
[ "$(cd examples && ../env/bin/python py_edit_list.py)" = "$(cat tests/consumer/cpp_edit_list.expected)" ]
env/bin/python -c '
import zelcomputeritem
maps = open("/proc/self/maps").read()
assert "/site-packages/zelcomputeritem/libZelComputerItem.so.1" in maps, maps'
echo "pip install ./python: ok"
