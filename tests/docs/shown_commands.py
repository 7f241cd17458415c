#!/usr/bin/env python3
"""Prints, one per line, the shell commands that the documents show:

  shown_commands.py readme README.md KIND  the indented blocks after a
      "<!-- commands: KIND -->" line (continued lines joined);
  shown_commands.py man PAGE...            the "$ " lines of the pages'
      example blocks (.EX to .EE), roff escapes undone (PAGE may be
      compressed with gzip).

The README's other blocks are build and CI commands, which CI runs as
its legs, and usage forms."""
import gzip
import re
import sys

ROFF = [("\\-", "-"), ("\\(dq", '"'), ("\\(aq", "'"), ("\\(ga", "`"),
        ("\\(ti", "~"), ("\\(ha", "^"), ("\\&", ""), ("\\e", "\\")]


def readme(path, kind):
    lines = open(path, encoding="utf-8").read().split("\n")
    tagged = False
    commands = []
    for line in lines:
        tag = re.match(r"^<!-- commands: ([a-z-]+) -->$", line)
        if tag:
            tagged = tag.group(1) == kind
        elif line.startswith("    ") and tagged:
            text = line[4:]
            if commands and commands[-1].endswith("\\"):
                commands[-1] = commands[-1][:-1].rstrip() + " " + text.strip()
            else:
                commands.append(text)
        elif line.strip() and not line.startswith("    "):
            tagged = False
    return commands


def man(paths):
    commands = []
    for path in paths:
        example = False
        opener = gzip.open if path.endswith(".gz") else open
        for line in opener(path, "rt", encoding="utf-8"):
            line = line.rstrip("\n")
            if line.startswith(".EX"):
                example = True
            elif line.startswith(".EE"):
                example = False
            elif example and line.startswith("$ "):
                text = line[2:]
                for roff, plain in ROFF:
                    text = text.replace(roff, plain)
                commands.append(text)
    return commands


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "readme":
        commands = readme(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "man":
        commands = man(sys.argv[2:])
    else:
        sys.exit(__doc__)
    if not commands:
        sys.exit(f"no commands found: {' '.join(sys.argv[1:])}")
    print("\n".join(commands))


if __name__ == "__main__":
    main()
