"""What the module's tests share: the read cases of the C tests
(tests/read_cases.txt, its format described there), list files on disk, and
the suite's ZelCommon double, which ctest puts in place of ZelCommon: every
test must leave as many of its blocks live as it found."""
import ctypes
import gc
import os
import pathlib
import re

import pytest

import zelcomputeritem

SOURCE = pathlib.Path(__file__).resolve().parents[2]
READ_CASES = pathlib.Path(os.environ.get("ZEL_READ_CASES", SOURCE / "tests" / "read_cases.txt"))

_ESCAPE = re.compile(rb"\\(?:\{(\d+)\}(.)|x([0-9A-Fa-f]{2})|(.))", re.S)
_SIMPLE = {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"0": b"\0"}


def unescape(text):
    def one(match):
        times, byte, hex_byte, simple = match.groups()
        if times is not None:
            return byte * int(times)
        if hex_byte is not None:
            return bytes([int(hex_byte, 16)])
        return _SIMPLE.get(simple, simple)

    return _ESCAPE.sub(one, text)


def read_cases():
    """(name, input, [(ip, name), ...]) for each case, all bytes."""
    cases = []
    for line in READ_CASES.read_bytes().split(b"\n"):
        if line.startswith(b"== "):
            cases.append((line[3:].decode(), b"", []))
        elif line[:3] in (b"in", b"in ") and cases:
            cases[-1] = (cases[-1][0], cases[-1][1] + unescape(line[3:]), cases[-1][2])
        elif line.startswith(b"out ") and cases:
            ip, name = unescape(line[4:]).split(b"\t", 1)
            cases[-1][2].append((ip, name))
    assert cases, f"no read cases in {READ_CASES}"
    return cases


def numbered_lines(start, stop):
    """Lines start to stop - 1 of a list file, as the C tests number them."""
    return b"".join(b"10.0.%d.%d\thost%d\n" % (i // 256, i % 256, i) for i in range(start, stop))


def as_bytes(computers):
    return [(c.ip_bytes, c.name_bytes) for c in computers]


class Double:
    """The ZelCommon double's counters and switches, where it is loaded."""

    def __init__(self):
        # The module loaded ZelCommon; this finds the same one by its soname.
        lib = ctypes.CDLL("libZelCommon.so.1")
        self.loaded = hasattr(lib, "ZelDoubleLiveBlocks")
        if not self.loaded:
            return
        for name in ("Requests", "LiveBlocks", "Failures"):
            getattr(lib, "ZelDouble" + name).restype = ctypes.c_long
        for name in ("FailRequest", "FailFrom"):
            getattr(lib, "ZelDouble" + name).argtypes = [ctypes.c_long]
        self.lib = lib

    def reset(self):
        self.lib.ZelDoubleReset()

    def requests(self):
        return self.lib.ZelDoubleRequests()

    def live_blocks(self):
        return self.lib.ZelDoubleLiveBlocks()

    def failures(self):
        return self.lib.ZelDoubleFailures()

    def fail_request(self, nth):
        self.lib.ZelDoubleFailRequest(nth)

    def fail_from(self, nth):
        self.lib.ZelDoubleFailFrom(nth)


_double = Double()
if os.environ.get("ZEL_COMMON_DOUBLE") == "1" and not _double.loaded:
    raise RuntimeError("ZEL_COMMON_DOUBLE=1, but the module loaded the shipped ZelCommon")


@pytest.fixture
def double():
    if not _double.loaded:
        pytest.skip("needs the suite's ZelCommon double in place of ZelCommon")
    _double.reset()
    yield _double
    _double.reset()


@pytest.fixture(autouse=True)
def nothing_leaked(request):
    if not _double.loaded:
        yield
        return
    gc.collect()
    before = _double.live_blocks()
    yield
    _double.reset()
    # The test's fixture values are held for it until after every teardown:
    # the lists among them go now.
    for name in request.node.funcargs:
        request.node.funcargs[name] = None
    gc.collect()
    assert _double.live_blocks() == before, "ZelCommon blocks leaked"


@pytest.fixture
def list_file(tmp_path):
    """list_file(data) writes data to a new file and gives its path."""
    count = 0

    def make(data):
        nonlocal count
        count += 1
        path = tmp_path / f"list{count}.txt"
        path.write_bytes(data)
        return path

    return make


@pytest.fixture
def sample():
    return SOURCE / "examples" / "computers.txt"


__all__ = ["as_bytes", "numbered_lines", "read_cases", "unescape", "zelcomputeritem"]
