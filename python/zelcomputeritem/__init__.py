"""Lists of computers read from "IP address<TAB>name" list files, found and
edited exactly as the ZelComputerItem library does: this module is the
library's C++ interface (ZelComputerItem.hpp) in Python.

    import zelcomputeritem

    computers = zelcomputeritem.read("computers.txt")
    pc = computers.find("pc-a")            # IP address, or name in any case
    if pc is not None:
        print(pc.name, "is", pc.ip)
    computers.add("10.0.0.9", "laptop")    # adds, or renames 10.0.0.9
    computers.remove("printer-01")
    computers.write("computers.txt")

The file format. One computer per line: its IP address, one or more TABs,
its name; further fields are ignored, leading TABs skipped, a line without
two fields skipped. Trailing CRs and LFs are removed; a CR alone ends no
line, a NUL byte ends its line's text. A line is read MAX_LINE_BYTES (4095)
bytes at a time, so a longer one counts as several. At most MAX_LIST_ITEMS
(4096) computers are read. Nothing validates an IP address.

Texts. The file's bytes are not guessed at: each text is a str decoded as
UTF-8 with surrogateescape, which loses no byte (Computer.name_bytes and
Computer.ip_bytes give the bytes back), and every argument that is a text
may be a str (encoded the same way) or bytes.

Lookups. find(ip_or_name) finds the first computer whose IP address is the
text byte for byte or whose name is the text when A to Z are taken as a to
z (no other letter is folded); find_ip(ip) compares IP addresses only.
Both give a Computer or None.

Errors. OSError, with errno and filename, for a file that cannot be opened,
read or written (a missing file, a folder, a write-only file object);
MemoryError when memory runs out, leaving nothing behind; ValueError for a
path holding a NUL, a lookup's text holding a NUL or an LF, and, naming the
reason, what add refuses (the C++ header's check_computer: what a list file
cannot hold as given); IndexError for an index past the list's
ends; TypeError for an argument of the wrong kind.

Endless sources. What is not a regular file (a pipe, a device, a file
object's read()) is read up to MAX_FILE_BYTES, the largest file a list
keeps whole; one that holds more fails with OSError EFBIG. A signal that
comes while a read waits runs its Python handler: Ctrl-C's
KeyboardInterrupt ends the read.

Threads. The GIL is released while the library reads a file; a list is
not to be edited by one thread while another uses it.

What a read does not keep. A line longer than MAX_LINE_BYTES, one past the
MAX_LIST_ITEMS-th computer and one holding a NUL are not kept as written:
read, read_bytes and flat_image then issue one ListWarning naming the first
such line and how many there were, or, with strict=True, raise ListError
(a ValueError) naming it and return nothing; of a source larger than
MAX_FILE_BYTES, only the lines within them are looked at, which the
warning or error says. check(path_or_file) gives
every Finding that `zelcomputers check` gives, from the same code: lines
skipped, cut, split, shadowed or dropped, and what may mislead.

The contents: read, read_bytes, ComputerList, Computer, flat_image,
FlatImage, flat_image_bound, check, Finding, ListError, ListWarning,
MAX_LIST_ITEMS, MAX_LINE_BYTES, MAX_FILE_BYTES; __version__, the library's
version.
"""
import collections.abc

from ._computer import Computer
from ._findings import Finding, ListError, ListWarning
from ._core import (
    MAX_FILE_BYTES,
    MAX_LINE_BYTES,
    MAX_LIST_ITEMS,
    ComputerList,
    FlatImage,
    check,
    flat_image,
    flat_image_bound,
    __version__,
    read,
    read_bytes,
)

collections.abc.Sequence.register(ComputerList)
collections.abc.Sequence.register(FlatImage)

__all__ = [
    "Computer",
    "ComputerList",
    "Finding",
    "FlatImage",
    "ListError",
    "ListWarning",
    "MAX_FILE_BYTES",
    "MAX_LINE_BYTES",
    "MAX_LIST_ITEMS",
    "check",
    "flat_image",
    "flat_image_bound",
    "read",
    "read_bytes",
]
