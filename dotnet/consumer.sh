#!/usr/bin/env bash
# A user's console project on the NuGet package: the README's commands (a
# new project, the example as its Program.cs, the package from the folder
# zel_nuget packed it into) run as written in the source tree, then the
# example run beside the sample list, printing what the C++ example
# prints. Packages go to a scratch cache, so the package restored is the
# one just packed, not one cached before under the same version.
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
ls cs_app/bin/Release/net10.0/runtimes/linux-x64/native/libZelComputerItem.so >/dev/null
echo "a console project on the NuGet package: ok"
