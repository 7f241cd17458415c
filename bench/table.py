#!/usr/bin/env python3
"""Prints one table from a Google Benchmark JSON file: each case's time per
operation and its ratio to its floor and to the idiomatic C++ version."""
import json
import sys

# case -> (floor, idiomatic C++ or context), by the benchmark names' stems
PAIRS = {
    "BM_Read_ZelCreateComputerList": ("BM_Read_Floor", "BM_Read_IdiomaticCpp"),
    "BM_Find_EqualIP": ("BM_Find_EqualIP_Floor", "BM_Find_UnorderedMap"),
    "BM_Find_Similar": ("BM_Find_Similar_Floor", None),
    "BM_Image_Text2Bin4096": ("BM_Read_ZelCreateComputerList/4096", None),
}


def main(path):
    with open(path) as f:
        results = json.load(f)
    times = {}
    for b in results["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        times[name] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]

    def fmt(ns):
        return f"{ns / 1e6:.2f} ms" if ns >= 1e6 else f"{ns / 1e3:.2f} us" if ns >= 1e3 else f"{ns:.1f} ns"

    print(f"{'case':44} {'time/op':>10} {'vs floor':>9} {'vs C++':>8}")
    # "vs C++": the idiomatic C++ reader, or for EqualIP a std::unordered_map.
    for name, ns in times.items():
        stem, _, arg = name.partition("/")
        if stem not in PAIRS and stem.startswith(("BM_Read_", "BM_Find_")):
            continue  # a reference, shown beside its case
        floor, other = PAIRS.get(stem, (None, None))
        def ratio(ref):
            if ref is None:
                return ""
            key = ref if "/" in ref else f"{ref}/{arg}" if arg else ref
            return f"{ns / times[key]:.2f}" if key in times else ""
        print(f"{name:44} {fmt(ns):>10} {ratio(floor):>9} {ratio(other):>8}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench/results.json")
