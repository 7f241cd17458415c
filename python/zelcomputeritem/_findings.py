"""What a read does not keep, and what check finds: the survey's own
account of a list file's lines, as Python values."""
from typing import NamedTuple, Optional


class Finding(NamedTuple):
    """One finding of check: the line (from 1) it is on; "error" (the
    library skips, cuts, splits or drops what the line says) or "warning"
    (the list keeps it, but it may mislead); its kind, as zelcomputers(1)
    names it ("fields", "long-line", "duplicate-ip", ...); the message, as
    zelcomputers check says it (the file's bytes decoded with
    surrogateescape); and the other line it concerns, or None."""

    line: int
    severity: str
    kind: str
    message: str
    related_line: Optional[int]


class ListError(ValueError):
    """A strict read found a line that the list does not keep as it is
    written: longer than MAX_LINE_BYTES, past the MAX_LIST_ITEMS-th computer,
    or holding a NUL. Its message names the first such line."""


class ListWarning(UserWarning):
    """A read kept what the library reads, but the source held lines that the
    list does not keep as written; the message names the first and says how
    many."""


for _type in (Finding, ListError, ListWarning):
    _type.__module__ = "zelcomputeritem"
