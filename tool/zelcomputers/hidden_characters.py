#!/usr/bin/env python3
"""Writes the table of characters that the text output escapes, as sorted,
merged C++ initializers {first, last}, from Unicode's character database:

  Default_Ignorable_Code_Point   DerivedCoreProperties.txt
  Bidi_Control                   PropList.txt
  Zs, Zl and Zp but U+0020       extracted/DerivedGeneralCategory.txt

and the few that look like nothing or hide text without a property of
their own, named below.

  hidden_characters.py UNICODE-DATA-DIR OUTPUT
"""
import pathlib
import sys

SOURCES = [
    ("DerivedCoreProperties.txt", {"Default_Ignorable_Code_Point"}),
    ("PropList.txt", {"Bidi_Control"}),
    ("extracted/DerivedGeneralCategory.txt", {"Zs", "Zl", "Zp"}),
]
SHOWN = {0x0020}  # the one space that reads as what it is
EXTRA = {
    0x2800: "BRAILLE PATTERN BLANK, blank in every font",
    0xFFF9: "INTERLINEAR ANNOTATION ANCHOR",
    0xFFFA: "INTERLINEAR ANNOTATION SEPARATOR",
    0xFFFB: "INTERLINEAR ANNOTATION TERMINATOR",
}


def code_points(path, values):
    """Every code point that a line of the file gives one of values, in the
    database's format: CODE or FIRST..LAST ; VALUE # comment."""
    points = set()
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        fields = [field.strip() for field in line.split("#", 1)[0].split(";")]
        if fields == [""]:
            continue
        if len(fields) < 2:
            sys.exit(f"{path}:{number}: not CODE ; VALUE: {line!r}")
        if fields[1] in values:
            first, _, last = fields[0].partition("..")
            points.update(range(int(first, 16), int(last or first, 16) + 1))
    if not points:
        sys.exit(f"{path}: nothing is {' or '.join(sorted(values))}")
    return points


def ranges(points):
    merged = []
    for point in sorted(points):
        if merged and merged[-1][1] + 1 == point:
            merged[-1][1] = point
        else:
            merged.append([point, point])
    return merged


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    points = set(EXTRA)
    for name, values in SOURCES:
        points |= code_points(data / name, values)
    points -= SHOWN
    made_from = ", ".join((data / name).open(encoding="utf-8").readline().strip("# \n")
                          for name, _ in SOURCES)
    lines = [f"// Made by hidden_characters.py from {made_from}: do not edit."]
    lines += [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last in ranges(points)]
    output.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
