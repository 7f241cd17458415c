# shellcheck shell=bash
# Sourced by the consumer scripts: builds tests/consumer against the
# install in PREFIX through find_package and runs each of its programs on
# the sample list, from the source tree's root. CHECK, when given, is a
# command that each program is passed to first.
run_find_package_consumers() { # PREFIX [CHECK]
    local prefix=$1 check=${2:-} program
    local build=$prefix/consumer-build sample=examples/computers.txt
    cmake -S tests/consumer -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$build" >/dev/null
    for program in consumer consumer_cpp find_pc_a cpp_edit_list consumer_survey; do
        [ -z "$check" ] || "$check" "$build/$program"
    done
    [ "$("$build/consumer" "$sample" pc-a)" = $'10.0.0.5 PC-A' ]
    [ "$("$build/consumer_cpp" "$sample" pc-a)" = $'10.0.0.5 PC-A' ]
    [ "$(cd examples && "$build/find_pc_a")" = "PC-A is 10.0.0.5" ]
    [ "$(cd examples && "$build/cpp_edit_list")" = "$(cat tests/consumer/cpp_edit_list.expected)" ]
    [ "$("$build/consumer_survey" "$sample" | tr -d '\r')" = $'6 computers, 0 lines lost\nrefused: line 2: longer than 4095 bytes' ]
}
