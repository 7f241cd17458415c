#!/usr/bin/env python3
"""Prints one table from a Google Benchmark JSON file: each case's median
time per operation over its repetitions, the spread of those repetitions,
and its ratios to its floor and to another way of doing it. Every ratio is
library time / other time: below 1, the library is faster. Then the memory
figures of one 4096-line list."""
import json
import statistics
import sys

# case stem -> (floor, other, what the other is); EXTRA: more others
PAIRS = {
    "BM_Read_ZelCreateComputerList": ("BM_Read_Floor", "BM_Read_IdiomaticCpp", "C++ reader"),
    "BM_Find_EqualIP": ("BM_Find_EqualIP_Floor", "BM_Find_UnorderedMap", "unordered_map"),
    "BM_Find_Similar": ("BM_Find_Similar_Floor", "BM_Find_Similar_Strcasecmp", "strcasecmp"),
    "BM_Image_Text2Bin4096": ("BM_Image_Floor4096", "BM_Read_ZelCreateComputerList/4096", "list read"),
}
EXTRA = {
    "BM_Read_ZelCreateComputerList": [("BM_Read_IdiomaticCpp_HeapTopHeld", "C++ reader, heap top held"),
                                      ("BM_Read_PhysicalFloor", "physical floor")],
}
REFERENCES = {"BM_Read_IdiomaticCpp_HeapTopHeld", "BM_Read_PhysicalFloor"} | {f for floor, other, _ in PAIRS.values() for f in (floor, other.split("/")[0])}
GROUPS = ["Read", "Find", "Edit", "Image"]
UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    return f"{ns / 1e3:.2f} us" if ns >= 1e3 else f"{ns:.1f} ns"


def main(path):
    with open(path) as f:
        results = json.load(f)
    runs, medians, memory = {}, {}, None
    for b in results["benchmarks"]:
        name = b.get("run_name", b["name"])
        if name.startswith("BM_Memory_"):
            memory = memory or b
            continue
        ns = b["real_time"] * UNIT_NS[b["time_unit"]]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = ns
        else:
            runs.setdefault(name, []).append(ns)
    times = {name: statistics.median(r) for name, r in runs.items()}
    for name, ns in medians.items():
        times.setdefault(name, ns)  # only aggregates were reported
    # The run's order is random; the table's is the cases' own.
    times = dict(sorted(times.items(), key=lambda kv: (GROUPS.index(kv[0].split("_")[1]), kv[0])))

    def spread(name):
        r = runs.get(name, [])
        if len(r) < 2:
            return ""
        return f"{(max(r) - min(r)) / times[name] * 100:.0f}%"

    def ratio(ns, ref, arg):
        if ref is None:
            return ""
        key = ref if "/" in ref else f"{ref}/{arg}" if arg else ref
        return f"{ns / times[key]:.2f}" if key in times else ""

    reps = max((len(r) for r in runs.values()), default=1)
    print(f"median of {reps} repetitions; range = (max - min) / median; "
          "ratios: library time / other time, below 1 = library faster")
    print(f"{'case':36} {'median':>10} {'range':>6} {'lib/floor':>9} {'lib/other':>9}  other")
    for name, ns in times.items():
        stem, _, arg = name.partition("/")
        if stem in REFERENCES and stem not in PAIRS:
            continue  # shown through its case
        floor, other, label = PAIRS.get(stem, (None, None, ""))
        print(f"{name:36} {fmt(ns):>10} {spread(name):>6} {ratio(ns, floor, arg):>9} "
              f"{ratio(ns, other, arg):>9}  {label}")
        for extra, extra_label in EXTRA.get(stem, []):
            print(f"{'':36} {'':>10} {'':>6} {'':>9} {ratio(ns, extra, arg):>9}  {extra_label}")
    print("references:")
    for name, ns in times.items():
        stem = name.partition("/")[0]
        if stem in REFERENCES and stem not in PAIRS:
            print(f"  {name:34} {fmt(ns):>10} {spread(name):>6}")

    if memory is not None:
        requested, held, minimum = (memory[k] for k in ("requested_bytes", "held_bytes", "minimum_bytes"))
        print(f"memory of one 4096-line list ({memory.get('label', '')}), "
              f"{memory['blocks']:.0f} blocks:")
        print(f"  requested {requested:.0f} B, held by the allocator {held:.0f} B, "
              f"minimum {minimum:.0f} B; held / minimum = {held / minimum:.3f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench/results.json")
