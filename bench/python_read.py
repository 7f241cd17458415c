#!/usr/bin/env python3
"""Times zelcomputeritem against the idiomatic pure-Python reader on the
same 4096-line file, in paired rounds of about 20 ms for each operation:
within a round the operations take turns, one call each in a new random
order every turn, so that a busy machine slows them alike. A figure is the
median of its per-round ratios, library / other, with the least and the
greatest. Below 1, the library is faster.

  library: zelcomputeritem.read(path), then every computer's name
  Python:  for line in f: ip, name = line.rstrip(b"\\r\\n").split(b"\\t")[:2],
           into a list of tuples

Usage: python_read.py [--rounds=R] (with zelcomputeritem on PYTHONPATH)"""
import os
import random
import statistics
import sys
import tempfile
import time

import zelcomputeritem

LINES = 4096
BATCH_SECONDS = 0.02


def make_input(path):
    # Realistic IPv4 addresses and host names of 6 to 20 characters, as the
    # C benchmarks read.
    generator = random.Random(12345 + LINES)
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
    with open(path, "w", encoding="ascii", newline="\n") as f:
        for i in range(LINES):
            name = ("HOST-" if i % 2 else "host-") + "".join(
                generator.choice(alphabet) for _ in range(generator.randint(6, 20) - 5))
            f.write(f"10.{generator.randint(1, 254)}.{i // 254}.{i % 254 + 1}\t{name}\n")


def library(path):
    return [computer.name for computer in zelcomputeritem.read(path)]


def python_reader(path):
    computers = []
    with open(path, "rb") as f:
        for line in f:
            ip, name = line.rstrip(b"\r\n").split(b"\t")[:2]
            computers.append((ip, name))
    return computers


def python_reader_names(path):
    return [name for ip, name in python_reader(path)]


OPERATIONS = {
    "library: read + names": library,
    "python: read into tuples": python_reader,
    "python: read into tuples + names": python_reader_names,
}
FIGURES = [
    ("read 4096 + iterate names / pure-Python reader (target <= 1.0)",
     "library: read + names", "python: read into tuples"),
    ("read 4096 + iterate names / pure-Python reader + iterate names",
     "library: read + names", "python: read into tuples + names"),
]


def turns_per_round(path):
    start = time.perf_counter()
    for operation in OPERATIONS.values():
        operation(path)
    return max(1, int(BATCH_SECONDS * len(OPERATIONS) / (time.perf_counter() - start)))


def one_round(path, turns, order):
    spent = dict.fromkeys(OPERATIONS, 0.0)
    names = list(OPERATIONS)
    for _ in range(turns):
        order.shuffle(names)
        for name in names:
            start = time.perf_counter()
            OPERATIONS[name](path)
            spent[name] += time.perf_counter() - start
    return {name: total / turns for name, total in spent.items()}


def main():
    rounds = 21
    for argument in sys.argv[1:]:
        if argument.startswith("--rounds="):
            rounds = int(argument.split("=", 1)[1])
        else:
            sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "computers.txt")
        make_input(path)
        expected = [name.decode() for _, name in python_reader(path)]
        assert library(path) == expected == [n.decode() for n in python_reader_names(path)]
        turns = turns_per_round(path)
        order = random.Random(7)
        times = [one_round(path, turns, order) for _ in range(rounds)]
    print(f"Python {sys.version.split()[0]} ({sys.executable}); {rounds} rounds; {LINES} lines")
    for name in OPERATIONS:
        per_call = [r[name] for r in times]
        median = statistics.median(per_call)
        print(f"   {name:36} {median * 1e6:9.1f} us  range {(max(per_call) - min(per_call)) / median * 100:4.0f}%")
    print(f"   {'figure, per-round library / other':64} {'median':>7} {'min':>6} {'max':>6}")
    for label, lib, other in FIGURES:
        ratios = [r[lib] / r[other] for r in times]
        print(f"   {label:64} {statistics.median(ratios):7.3f} {min(ratios):6.3f} {max(ratios):6.3f}")


if __name__ == "__main__":
    main()
