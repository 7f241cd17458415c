#!/usr/bin/env python3
"""Times `zelcomputers check` of a 4096-line list against `zelcomputers
list` of it, each a whole run of the tool as a user starts it, in paired
rounds: within a round the two take turns, one run each in a new random
order every turn, for about 0.2 s each, so that a busy machine slows them
alike. A figure is the median of the per-round ratios, check / list, with
the least and the greatest (target: at most 3). Two lists: a clean one
(nothing to report, what a pre-commit hook mostly sees) and one where
every line has a finding (a host name for an IP address: not-an-address).

Usage: tool_check.py ZELCOMPUTERS [--rounds=R]"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

LINES = 4096
ROUND_SECONDS = 0.2


def make_input(path, addresses):
    generator = random.Random(12345 + LINES)
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
    with open(path, "w", encoding="ascii", newline="\n") as f:
        for i in range(LINES):
            name = "host-" + "".join(generator.choice(alphabet) for _ in range(generator.randint(1, 15)))
            ip = f"10.{generator.randint(1, 254)}.{i // 254}.{i % 254 + 1}" if addresses else f"h{i}.lan"
            f.write(f"{ip}\t{name}\n")


def timed(argv):
    start = time.perf_counter_ns()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter_ns() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{' '.join(argv)}: exit {done.returncode}")
    return elapsed


def paired(tool, path, rounds):
    runs = {"check": [tool, "check", path], "list": [tool, "list", path]}
    ratios, times = [], {name: [] for name in runs}
    for _ in range(rounds):
        spent = {name: 0 for name in runs}
        count = 0
        while min(spent.values()) < ROUND_SECONDS * 1e9:
            order = list(runs)
            random.shuffle(order)
            for name in order:
                spent[name] += timed(runs[name])
            count += 1
        ratios.append(spent["check"] / spent["list"])
        for name in runs:
            times[name].append(spent[name] / count)
    return ratios, times


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    rounds = 21
    for arg in sys.argv[2:]:
        if arg.startswith("--rounds="):
            rounds = int(arg.split("=", 1)[1])
    with tempfile.TemporaryDirectory() as scratch:
        for title, addresses in (("clean list", True), ("a finding on every line", False)):
            path = os.path.join(scratch, "computers.txt")
            make_input(path, addresses)
            ratios, times = paired(tool, path, rounds)
            print(f"check / list, {LINES} lines, {title} (target <= 3): "
                  f"{statistics.median(ratios):.3f} [{min(ratios):.3f}, {max(ratios):.3f}]; "
                  f"check {statistics.median(times['check']) / 1e6:.2f} ms, "
                  f"list {statistics.median(times['list']) / 1e6:.2f} ms a run, "
                  f"{rounds} rounds")


main()
