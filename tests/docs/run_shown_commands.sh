#!/usr/bin/env bash
# Runs the commands that the README and the manual pages show, as written,
# in a scratch folder that holds the source's examples/, and checks each
# one's exit status.
#
#   run_shown_commands.sh prefix BUILD-DIR [PAGE or FOLDER...]
#       the README's install under another prefix, with HOME in the scratch
#       folder and build/linux standing for BUILD-DIR; then the pages'
#       examples with the tool from that install
#   run_shown_commands.sh installed [PAGE or FOLDER...]
#       the README's commands for the installed Debian packages, then the
#       pages' examples with the tool from PATH
#   run_shown_commands.sh deps | source | packages | removal | static | pip | dotnet
#       the README's commands of that kind (shown_commands.py says who runs
#       each), in the source tree itself and the caller's environment
#
# The pages' commands run in a folder of their own holding a copy of the
# installed sample list, the computers.txt they name.
set -uo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
mode=${1:?usage: run_shown_commands.sh prefix BUILD-DIR [PAGE...] | installed [PAGE...] | deps | source | packages | removal | static | pip | dotnet}
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$source/examples" "$scratch/examples"
where=$scratch
case $mode in
    prefix)
        build=$(cd "${1:?the build folder}" && pwd)
        shift
        mkdir -p "$scratch/build" "$scratch/home"
        ln -s "$build" "$scratch/build/linux"
        export HOME=$scratch/home
        sample=$HOME/zel/share/doc/zelcomputers/examples/computers.txt
        # The tool's page as the build makes it; an install lists its own.
        pages=("$build/tool/zelcomputers.1") ;;
    installed)
        # The source tree's build folder, where the packages were built.
        mkdir "$scratch/build"
        sample=/usr/share/doc/zelcomputers/examples/computers.txt
        pages=() ;;
    deps | source | packages | removal | static | pip | dotnet) where=$source ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
for page in "$@"; do
    if [ -d "$page" ]; then pages+=("$page"/*.[1-9]); else pages+=("$page"); fi
done

# One shell runs a folder's commands in order (an export holds for those
# after it), each followed by a check of its status.
script() {
    local command quoted
    echo 'failed=0'
    while IFS= read -r command; do
        printf -v quoted '%q' "$command"
        echo "echo \"\$ \"$quoted"
        echo "$command"
        echo "status=\$?"
        echo "[ \$status -eq 0 ] || { echo \"FAILED, exit \$status: \"$quoted; failed=1; }"
    done
    # shellcheck disable=SC2016 # expanded by the script it writes
    echo 'exit $failed'
}

failed=0
readme=$(python3 "$source/tests/docs/shown_commands.py" readme "$source/README.md" "$mode") || exit 1
(cd "$where" && bash -c "$(script <<<"$readme")") || failed=1
[ "$where" = "$scratch" ] || exit $failed

if [ "$mode" = prefix ]; then
    export PATH=$HOME/zel/bin:$PATH
    # Where man finds the installed pages.
    MANPATH=$HOME/zel/share/man man -w 3 zelcomputeritem ZelCreateComputerList >/dev/null ||
        { echo "FAILED: the installed pages are not where man looks" >&2; failed=1; }
fi
[ "$(command -v zelcomputers)" ] || { echo "FAILED: no zelcomputers on PATH" >&2; exit 1; }
# The sample list where zelcomputers(1) says it is installed.
cmp -s "$sample" "$source/examples/computers.txt" ||
    { echo "FAILED: $sample is not the sample list" >&2; exit 1; }
mkdir "$scratch/pages"
cp "$sample" "$scratch/pages/"
shown=$(python3 "$source/tests/docs/shown_commands.py" man "${pages[@]}") || exit 1
(cd "$scratch/pages" && bash -c "$(script <<<"$shown")") || failed=1
exit $failed
