#!/usr/bin/env bash
# The manual's checks fail where they should: on copies of the headers
# and .def files with one fault each, Doxygen (warnings as errors) and
# man_pages.py (--warnings-as-errors) refuse, naming the fault; on the
# unchanged copies both pass.
#   [DOXYGEN=...] manual_strictness.sh DOC-BUILD-DIR   (the build's doc/ folder)
set -uo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
doc=$(cd "${1:?usage: manual_strictness.sh DOC-BUILD-DIR}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# run NAME: Doxygen's XML and the pages from $scratch/NAME/include; prints
# both tools' messages, exits with the first failure's status.
run() {
    local dir=$scratch/$1
    {
        echo "@INCLUDE = $doc/Doxyfile-xml"
        echo "INPUT = $dir/include/ZelComputerItem.h $dir/include/ZelCommon.h $dir/include/ZelPlatform.h"
        echo "OUTPUT_DIRECTORY = $dir/out"
        echo "WARN_AS_ERROR = ${2:-FAIL_ON_WARNINGS}"
    } >"$dir/Doxyfile"
    (cd "$dir" && "${DOXYGEN:-doxygen}" Doxyfile) 2>&1 || return 1
    python3 "$source/doc/man_pages.py" --warnings-as-errors --xml "$dir/out/xml" --out "$dir/man3" \
        --version 0 --date 2000-01-01 --html-index index.html \
        --def "$dir/ZelComputerItem.def" --def "$source/common/ZelCommon.def" 2>&1
}

# case NAME SED-SCRIPT FILE EXPECTED [DOXYGEN-WARN-AS-ERROR]: FILE (a header
# or the .def file) edited by SED-SCRIPT must fail with EXPECTED in the
# messages.
case_() {
    local name=$1 script=$2 file=$3 expected=$4 dir=$scratch/$1 output
    mkdir -p "$dir/include"
    cp "$source"/include/*.h "$dir/include/"
    cp "$source/src/ZelComputerItem.def" "$dir/"
    if [ -n "$script" ]; then
        cp "$dir/$file" "$dir/$file.orig"
        sed -i "$script" "$dir/$file"
        cmp -s "$dir/$file" "$dir/$file.orig" && { echo "$name: the edit changed nothing"; failed=1; return; }
    fi
    output=$(run "$name" "${5:-}")
    local status=$?
    if [ -z "$expected" ]; then
        if [ $status -eq 0 ]; then echo "$name: passes"; else
            echo "$name: failed on the unchanged sources:"; echo "$output"; failed=1; fi
    elif [ $status -eq 0 ] || ! grep -qF -- "$expected" <<<"$output"; then
        echo "$name: expected a failure naming '$expected', got status $status:"
        echo "$output"
        failed=1
    else
        echo "$name: refused, as it should: $(grep -F -- "$expected" <<<"$output" | head -1)"
    fi
}

case_ unchanged '' '' ''
case_ undocumented-function \
    's|^ZelRemoveComputerItem2(ZelComputerList \*list, const char \*text);|&\nZEL_COMPUTERITEM_API void ZEL_CALL ZelNew(void);|' \
    include/ZelComputerItem.h 'ZelNew'
case_ parameter-missing-doxygen '/@param ip   its IP address/d' include/ZelComputerItem.h "parameter 'ip'"
case_ parameter-missing-pages '/@param ip   its IP address/d' include/ZelComputerItem.h \
    'parameter ip is not documented' NO
case_ result-missing '/@return the index of the first match, or -1./d' include/ZelComputerItem.h \
    'no @return' NO
case_ errors-missing '/@errors ERROR_INVALID_PARAMETER (87) if slot is null./d' include/ZelComputerItem.h \
    'no @errors' NO
case_ export-without-page 's|^    ZelRemoveComputerItem2      @11|&\n    ZelNotInTheHeaders          @13|' \
    ZelComputerItem.def 'ZelNotInTheHeaders is exported but not documented'
exit $failed
