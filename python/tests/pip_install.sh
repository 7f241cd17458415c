#!/usr/bin/env bash
# pip's build of the package from python/, offline, with Debian's setuptools
# and wheel (--no-build-isolation): installed into a new virtual
# environment that sees them, then the README's example run from there, on
# the libraries inside the package. Then the same in a plain virtual
# environment, where the build stops and names what is missing.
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

# In a plain virtual environment, offline, the build stops before CMake
# runs and says what the user is to install.
plain=$(mktemp -d)
trap 'rm -rf env "$plain"' EXIT
/usr/bin/python3 -m venv "$plain/env"
if said=$("$plain/env/bin/pip" install --no-build-isolation ./python 2>&1); then
    echo "pip built in a plain virtual environment without the wheel package" >&2
    exit 1
fi
grep -q "zelcomputeritem: the build needs the wheel package" <<<"$said" ||
    { echo "$said" >&2; echo "pip's failure in a plain environment names nothing to install" >&2; exit 1; }
echo "pip install ./python in a plain environment: stops, naming the wheel package"
