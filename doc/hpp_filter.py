#!/usr/bin/env python3
"""Doxygen input filter for ZelComputerItem.hpp: its block comments that
start a line document what follows them (the first one the file itself),
so they are given to Doxygen as documentation comments. Line comments stay
comments. Lines keep their numbers."""
import re
import sys

first = True
with open(sys.argv[1], encoding="utf-8") as header:
    for line in header:
        match = re.match(r"^(\s*)/\*(?![*!])(.*)$", line)
        if match:
            line = match.group(1) + ("/** @file" if first else "/**") + match.group(2) + "\n"
            first = False
        sys.stdout.write(line)
