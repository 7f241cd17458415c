#!/usr/bin/env python3
"""Prints the performance report from paired rounds (zel_bench --rounds=R
output: "round operation ns-per-call" lines), one file per heap setting:
each operation's median time per call and the spread of its rounds, then
each figure as the median of its per-round ratios, library / other, with
their least and greatest. Below 1, the library is faster.

Usage: report.py KEY=TITLE=FILE ..., one per setting, reported in that order."""
import collections
import statistics
import sys

# label, library operation, other operation
FIGURES = [
    ("read 4096 / physical floor", "read", "read_physical_floor"),
    ("read 4096 / contract floor", "read", "read_floor"),
    ("read 4096 / idiomatic C++ reader", "read", "read_cpp"),
    ("image 4096 / floor", "image", "image_floor"),
    ("image 4096 / list read", "image", "read"),
    ("EqualIP hit / floor", "find_equalip_hit", "find_equalip_floor_hit"),
    ("EqualIP miss / floor", "find_equalip_miss", "find_equalip_floor_miss"),
    ("Similar hit / floor (A-Z fold)", "find_similar_hit", "find_similar_floor_hit"),
    ("Similar miss / floor (A-Z fold)", "find_similar_miss", "find_similar_floor_miss"),
    ("Similar hit / strcasecmp", "find_similar_hit", "find_similar_strcasecmp_hit"),
    ("Similar miss / strcasecmp", "find_similar_miss", "find_similar_strcasecmp_miss"),
    ("context: contract floor / idiomatic C++ reader", "read_floor", "read_cpp"),
    ("context: fgets alone / physical floor", "read_fgets_only", "read_physical_floor"),
    ("context: blocks alone / physical floor", "read_blocks_only", "read_physical_floor"),
]


def load(path):
    rounds = collections.defaultdict(dict)
    with open(path) as f:
        for line in f:
            r, name, ns = line.split()
            rounds[int(r)][name] = float(ns)
    return rounds


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    return f"{ns / 1e3:.2f} us" if ns >= 1e3 else f"{ns:.1f} ns"


def ratios(rounds, lib, other):
    return [r[lib] / r[other] for r in rounds.values() if lib in r and other in r]


def report(title, rounds):
    print(f"== {title}: {len(rounds)} rounds")
    names = sorted({n for r in rounds.values() for n in r})
    print(f"   {'operation':32} {'median':>10} {'range':>6}   (range = (max - min) / median)")
    for name in names:
        times = [r[name] for r in rounds.values() if name in r]
        median = statistics.median(times)
        print(f"   {name:32} {fmt(median):>10} {(max(times) - min(times)) / median * 100:5.0f}%")
    print(f"   {'figure, per-round library / other':40} {'median':>7} {'min':>6} {'max':>6}")
    for label, lib, other in FIGURES:
        x = ratios(rounds, lib, other)
        if x:
            print(f"   {label:40} {statistics.median(x):7.3f} {min(x):6.3f} {max(x):6.3f}")
    print()


# setting key, figure label, bound the median must not pass, strictly below
TARGETS = [
    ("mimalloc", "read 4096 / contract floor", 1.1, False),
    ("mimalloc-held", "read 4096 / contract floor", 1.1, False),
    ("mimalloc", "read 4096 / idiomatic C++ reader", 0.8, False),
    ("mimalloc-held", "read 4096 / idiomatic C++ reader", 0.8, False),
]


def main(args):
    settings = [a.split("=", 2) for a in args]  # key=title=file
    loaded = {key: (title, load(path)) for key, title, path in settings}
    for title, rounds in loaded.values():
        report(title, rounds)
    print("== targets (time; median of per-round ratios, [least, greatest])")
    figures = {label: (lib, other) for label, lib, other in FIGURES}
    for key, label, bound, strict in TARGETS:
        if key not in loaded:
            continue
        title, rounds = loaded[key]
        x = ratios(rounds, *figures[label])
        median = statistics.median(x)
        met = median < bound if strict else median <= bound
        sign = "<" if strict else "<="
        print(f"   {label} {sign} {bound} on {title}: {median:.3f} "
              f"[{min(x):.3f}, {max(x):.3f}] {'met' if met else 'NOT met'}")


if __name__ == "__main__":
    main(sys.argv[1:])
