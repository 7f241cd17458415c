"""Memory: every ZelCommon request of a read or an edit failed in turn
through the suite's ZelCommon double gives MemoryError and leaves no block
behind, and 10,000 reads leave nothing behind either."""
import ctypes
import gc

import pytest

import zelcomputeritem as zel
from conftest import numbered_lines

DATA = b"1\ta\n2\tb\n3\tc\n"


def requests_of(double, call):
    double.reset()
    call()
    return double.requests()


@pytest.mark.parametrize("fail", ["fail_request", "fail_from"])
def test_every_failed_request_of_a_read_is_a_memory_error(double, fail, list_file):
    path = list_file(DATA)
    reads = [lambda: zel.read_bytes(DATA), lambda: zel.read(path), lambda: zel.ComputerList()]
    for read in reads:
        gc.collect()
        live = double.live_blocks()
        requests = requests_of(double, read)
        assert requests > 0
        for nth in range(1, requests + 1):
            double.reset()
            getattr(double, fail)(nth)
            # An item that cannot be made would only drop its line in C:
            # the module fails the whole read instead, never a short list.
            with pytest.raises(MemoryError):
                read()
            assert double.failures() >= 1
            assert double.live_blocks() == live, f"request {nth}"


def test_a_failed_add_leaves_the_list_as_it_was(double):
    computers = zel.read_bytes(DATA)
    for ip in ["9", "2"]:  # appended, and renamed
        requests = requests_of(double, lambda: zel.read_bytes(DATA).add(ip, "new")) - requests_of(
            double, lambda: zel.read_bytes(DATA)
        )
        assert requests > 0
        for nth in range(1, requests + 1):
            live = double.live_blocks()
            double.reset()
            double.fail_request(nth)
            with pytest.raises(MemoryError):
                computers.add(ip, "new")
            assert bytes(computers) == DATA
            assert double.live_blocks() == live


def test_a_failed_read_of_a_file_object_leaves_it_where_a_read_stops(double, list_file):
    # The last request of a read of 5000 lines fails after the reading:
    # the object is still moved to where the library stopped.
    with open(list_file(numbered_lines(0, 5000)), "rb") as f:
        requests = requests_of(double, lambda: zel.read(f))
        stopped = f.tell()
        f.seek(0)
        double.reset()
        double.fail_request(requests)
        with pytest.raises(MemoryError):
            zel.read(f)
        assert f.tell() == stopped


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost")]


def heap_bytes_in_use():
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def test_nothing_is_left_behind_by_10000_reads(list_file, double):
    path = list_file(numbered_lines(0, 20))

    def read(times):
        for _ in range(times):
            computers = zel.read(path)
            assert [c.name for c in computers][-1] == "host19"
            assert len(zel.flat_image(path)) == 20

    read(1000)  # the interpreter's own caches settle
    gc.collect()
    blocks, heap = double.live_blocks(), heap_bytes_in_use()
    read(10000)
    gc.collect()
    assert double.live_blocks() == blocks
    # A list, image or computer left behind by each read would be
    # megabytes by now.
    assert heap_bytes_in_use() - heap < 64 * 1024
