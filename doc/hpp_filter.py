#!/usr/bin/env python3
"""Doxygen input filter for ZelComputerItem.hpp: its block comments that
start a line document what follows them (the first one the file itself),
so they are given to Doxygen as documentation comments. Their prose is
plain text, so the characters Doxygen reads as markup (commands, HTML
tags, entities) are escaped; lines indented as code are left alone. Line
comments stay comments. Lines keep their numbers."""
import re
import sys

MARKUP = re.compile(r"([\\@<>&#%$])")


def prose(text):
    """A comment line's text after its leading '*', unless it is code."""
    match = re.match(r"^(\s*\*?)(.*)$", text)
    lead, body = match.group(1), match.group(2)
    if re.match(r"^ {5,}\S", body):
        return text
    return lead + MARKUP.sub(r"\\\1", body)


def main():
    first = True
    inside = False
    with open(sys.argv[1], encoding="utf-8") as header:
        for line in header:
            line = line.rstrip("\n")
            if not inside:
                match = re.match(r"^(\s*)/\*(?![*!])(.*)$", line)
                if not match:
                    print(line)
                    continue
                start = match.group(1) + ("/** @file" if first else "/**")
                first = False
                inside = True
                line = match.group(2)
            else:
                start = ""
            end = line.find("*/")
            if end >= 0:
                inside = False
                print(start + prose(line[:end]) + line[end:])
            else:
                print(start + prose(line))


if __name__ == "__main__":
    main()
