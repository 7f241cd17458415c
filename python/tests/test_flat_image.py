"""The flat image: the same computers as the list, the raw image through
the buffer protocol, and its bound."""
import os
import struct

import pytest

import zelcomputeritem as zel
from conftest import as_bytes, numbered_lines


def test_image_bytes_are_the_c_layout(list_file):
    data = b"10.0.0.5\tPC-A\n10.0.0.6\tPC-B\n"
    image = zel.flat_image(list_file(data))
    raw = memoryview(image)
    assert raw.readonly and raw.format == "B" and raw.ndim == 1
    pointer = struct.calcsize("P")
    header = 4 + 4 + pointer + pointer  # reserved, items, count and padding
    # Header, n + 1 item pointers, n records of two pointers, the texts.
    texts = b"PC-A\0" b"10.0.0.5\0" b"PC-B\0" b"10.0.0.6\0"
    assert raw.nbytes == header + pointer * 3 + 2 * pointer * 2 + len(texts)
    assert struct.unpack_from("=i", raw, 8 + pointer)[0] == 2  # count
    assert bytes(raw[-len(texts):]) == texts
    assert raw.nbytes <= zel.flat_image_bound(len(data))


def test_image_of_the_largest_list_agrees_with_the_list(list_file):
    path = list_file(numbered_lines(0, 5000))
    image = zel.flat_image(path)
    assert as_bytes(image) == as_bytes(zel.read(path))
    assert image.find("HOST4095") == ("10.0.15.255", "host4095")
    assert image.find_ip("10.0.16.0") is None  # item 4096 is not read


@pytest.mark.parametrize(
    "data",
    [b"", b"1\t1", b"1\t1\n" * 5000, (b"1\t" + b"n" * 5000 + b"\n") * 3, b"\t1\t\xff\n" * 100],
)
def test_bound_holds_the_densest_files(data, list_file):
    assert memoryview(zel.flat_image(list_file(data))).nbytes <= zel.flat_image_bound(len(data))


def test_bound_stops_growing_at_the_most_a_read_takes():
    most = zel.MAX_LINE_BYTES * zel.MAX_LIST_ITEMS
    assert zel.flat_image_bound(most - 1) < zel.flat_image_bound(most) == zel.flat_image_bound(2**40)


def test_bound_refuses_negative_sizes():
    with pytest.raises(TypeError):
        zel.flat_image_bound(-1)


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc")
def test_a_file_that_holds_more_than_its_size_says_is_a_buffer_error():
    # Its size says 0, which sizes the image; its lines do not fit.
    with pytest.raises(BufferError):
        zel.flat_image("/proc/self/status")
