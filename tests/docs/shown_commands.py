#!/usr/bin/env python3
"""The blocks that README.md and the manual pages show, and what runs them.

  shown_commands.py readme README.md KIND  prints, one per line, the
      commands of the README's indented blocks after a
      "<!-- commands: KIND -->" line (continued lines joined);
  shown_commands.py man PAGE...            prints the "$ " lines of the
      pages' example blocks (.EX to .EE), roff escapes undone (PAGE may be
      compressed with gzip);
  shown_commands.py check README.md PAGE or FOLDER...  fails unless every block of
      the README and every example block of the pages is run, or is the
      text of a file that CI builds and runs, or is one of NOT_RUN below,
      and unless every relative link of the README names a file of the
      source tree.

A README block is tagged on the line before it:
  <!-- commands: KIND -->       its commands run as written, by RUNNERS[KIND];
  <!-- code: PATH -->           a fenced block that is the whole file PATH;
  <!-- code: PATH (excerpt) --> a fenced block whose lines are a run of
                                PATH's lines (leading spaces aside)."""
import gzip
import os
import re
import sys

# Who runs each kind of command block, as written.
RUNNERS = {
    "deps": ".ci/run, as root, after .ci/install-deps (run_shown_commands.sh deps)",
    "source": ".ci/run, in the source tree (run_shown_commands.sh source)",
    "prefix": "ctest's shown_commands, on an install in a scratch folder",
    "static": "tests/consumer/run-static.sh, in the source tree",
    "packages": "tests/package/run.sh, as root, in the source tree",
    "installed": "tests/package/run.sh, on the installed packages",
    "removal": "tests/package/run.sh, last",
    "pip": "python/tests/pip_install.sh, in the source tree",
    "dotnet": "dotnet/consumer.sh, in the source tree, on the packed NuGet package",
}

# The blocks that nothing runs here, by their first line, and why.
NOT_RUN = {
    "bash .ci/run":
        "CI itself, which runs every other block",
    "zelcomputers list   [--format=text|tsv|json] FILE":
        "the tool's usage forms (zelcomputers(1)'s synopsis), not commands",
    "bash abi/check.sh --update && git add abi":
        "rewrites and stages the ABI baseline: a maintainer's step, taken "
        "only after reading abidiff's report",
}
# The pages' example blocks that are no program or command, by first line.
NOT_RUN_MAN = {
    "typedef struct ZelComputerItem {":
        "the record's declaration, as ZelComputerItem.h has it (compiled by every build)",
    "typedef struct ZelComputerList {":
        "the record's declaration, as ZelComputerItem.h has it (compiled by every build)",
}

ROFF = [("\\-", "-"), ("\\(dq", '"'), ("\\(aq", "'"), ("\\(ga", "`"),
        ("\\(ti", "~"), ("\\(ha", "^"), ("\\&", ""), ("\\e", "\\")]
TAG = re.compile(r"^<!-- (commands|code): (.+?) -->$")


def readme_blocks(path):
    """(line number, tag or None, "indented" or the fence's language, lines)
    for every code block of the README."""
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks = []
    tag = None
    i = 0
    while i < len(lines):
        line = lines[i]
        match = TAG.match(line)
        if match:
            tag = (match.group(1), match.group(2))
            i += 1
            continue
        if line.startswith("```"):
            start = i
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            blocks.append((start + 1, tag, line[3:].strip() or "text", body))
            tag = None
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip()
                                          or TAG.match(lines[i - 1])):
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or (
                    not lines[i].strip() and i + 1 < len(lines)
                    and lines[i + 1].startswith("    "))):
                body.append(lines[i][4:])
                i += 1
            blocks.append((start + 1, tag, "indented", body))
            tag = None
            continue
        elif line.strip():
            tag = None
        i += 1
    return blocks


def joined(body):
    commands = []
    for text in body:
        if not text.strip():
            continue
        if commands and commands[-1].endswith("\\"):
            commands[-1] = commands[-1][:-1].rstrip() + " " + text.strip()
        else:
            commands.append(text)
    return commands


def readme(path, kind):
    commands = []
    for _, tag, style, body in readme_blocks(path):
        if tag == ("commands", kind) and style == "indented":
            commands += joined(body)
    return commands


def unroff(text):
    for roff, plain in ROFF:
        text = text.replace(roff, plain)
    return text


def man_blocks(path):
    """The example blocks of a page, each its lines with roff undone."""
    opener = gzip.open if path.endswith(".gz") else open
    blocks = []
    block = None
    for line in opener(path, "rt", encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith(".EX"):
            block = []
        elif line.startswith(".EE"):
            blocks.append(block)
            block = None
        elif block is not None:
            block.append(unroff(line))
    return blocks


def man(paths):
    commands = []
    for path in paths:
        for block in man_blocks(path):
            commands += [line[2:] for line in block if line.startswith("$ ")]
    return commands


def check(readme_path, paths):
    """Every block accounted for; prints each with what runs it. A folder
    among the paths stands for its pages, of which it must hold one."""
    source = os.path.dirname(os.path.abspath(readme_path))
    pages = []
    for path in paths:
        if os.path.isdir(path):
            found = sorted(os.path.join(path, name) for name in os.listdir(path)
                           if re.search(r"\.[1-9](\.gz)?$", name))
            if not found:
                sys.exit(f"no manual pages in {path}")
            pages += found
        else:
            pages.append(path)
    faults = []
    seen = set()
    for number, tag, style, body in readme_blocks(readme_path):
        first = next((line for line in body if line.strip()), "")
        where = f"README.md:{number}"
        if tag and tag[0] == "commands":
            if style != "indented":
                faults.append(f"{where}: commands are an indented block, not a fenced one")
            elif tag[1] not in RUNNERS:
                faults.append(f"{where}: nothing runs commands of kind '{tag[1]}'")
            else:
                print(f"{where}: run by {RUNNERS[tag[1]]}")
        elif tag and tag[0] == "code":
            match = re.fullmatch(r"(\S+)( \(excerpt\))?", tag[1])
            file = os.path.join(source, match.group(1))
            if style == "indented" or not os.path.isfile(file):
                faults.append(f"{where}: no fenced block of the file {tag[1]}")
                continue
            text = open(file, encoding="utf-8").read().rstrip("\n").split("\n")
            if match.group(2):
                strip = [line.strip() for line in text]
                want = [line.strip() for line in body]
                found = any(strip[k:k + len(want)] == want for k in range(len(strip)))
            else:
                found = text == body
            if not found:
                faults.append(f"{where}: the block is not {'in ' if match.group(2) else ''}{match.group(1)} as it stands")
            else:
                print(f"{where}: the text of {tag[1]}")
        elif first in NOT_RUN:
            seen.add(first)
            print(f"{where}: not run: {NOT_RUN[first]}")
        else:
            faults.append(f"{where}: a block that nothing runs or checks: {first}")
    for first in NOT_RUN:
        if first not in seen:
            faults.append(f"NOT_RUN names a block the README no longer has: {first}")

    examples = {}
    folder = os.path.join(source, "examples")
    for name in sorted(os.listdir(folder)):
        if name.endswith((".c", ".cpp")):
            text = open(os.path.join(folder, name), encoding="utf-8").read()
            examples[name] = [line.rstrip() for line in text.rstrip("\n").split("\n")]
    for page in pages:
        name = os.path.basename(page)
        for block in man_blocks(page):
            lines = [line.rstrip() for line in block]
            first = next((line for line in lines if line.strip()), "")
            if lines and all(line.startswith("$ ") for line in lines):
                print(f"{name}: {len(lines)} commands, run by run_shown_commands.sh")
            elif lines in examples.values():
                file = next(f for f, text in examples.items() if text == lines)
                print(f"{name}: examples/{file}, built and run by the tests")
            elif first in NOT_RUN_MAN:
                print(f"{name}: not run: {NOT_RUN_MAN[first]}")
            else:
                faults.append(f"{name}: an example block that nothing runs or checks: {first}")

    text = open(readme_path, encoding="utf-8").read()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:|^#", target):
            continue
        if not os.path.exists(os.path.join(source, target.split("#")[0])):
            faults.append(f"README.md links {target}, which is not in the source tree")
    for fault in faults:
        print("FAULT: " + fault, file=sys.stderr)
    return not faults


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "readme":
        commands = readme(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "man":
        commands = man(sys.argv[2:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "check":
        sys.exit(0 if check(sys.argv[2], sys.argv[3:]) else 1)
    else:
        sys.exit(__doc__)
    if not commands:
        sys.exit(f"no commands found: {' '.join(sys.argv[1:])}")
    print("\n".join(commands))


if __name__ == "__main__":
    main()
