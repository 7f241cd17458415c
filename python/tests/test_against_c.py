"""On random inputs, the module reads and finds exactly what the C
interface gives, called here through ctypes."""
import ctypes
import random

import pytest

import zelcomputeritem as zel


class Item(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("ip", ctypes.c_char_p)]


class List(ctypes.Structure):
    _fields_ = [("reserved", ctypes.c_uint32 * 2), ("items", ctypes.POINTER(ctypes.POINTER(Item))),
                ("count", ctypes.c_int32)]


libc = ctypes.CDLL(None)
libc.fmemopen.restype = ctypes.c_void_p
libc.fmemopen.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
libc.fclose.argtypes = [ctypes.c_void_p]
c = ctypes.CDLL("libZelComputerItem.so.1")
c.ZelCreateComputerList.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(List))]
c.ZelDeleteComputerList.argtypes = [ctypes.POINTER(ctypes.POINTER(List))]
for lookup in (c.ZelFindItem_Similar, c.ZelFindItem_EqualIP):
    lookup.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(Item)), ctypes.c_int32]


class CList:
    """A list read by ZelCreateComputerList from data in memory."""

    def __init__(self, data):
        buffer = ctypes.create_string_buffer(data, len(data))
        stream = libc.fmemopen(buffer, len(data), b"rb")
        assert stream
        self.list = ctypes.POINTER(List)()
        try:
            assert c.ZelCreateComputerList(stream, ctypes.byref(self.list)) == 1
        finally:
            libc.fclose(stream)

    def computers(self):
        got = self.list.contents
        return [(got.items[i].contents.ip, got.items[i].contents.name) for i in range(got.count)]

    def find(self, lookup, text):
        got = self.list.contents
        return lookup(text, got.items, got.count)

    def __del__(self):
        c.ZelDeleteComputerList(ctypes.byref(self.list))


BYTES = b"\t\t\t\n\r\0ab.AB \xe9\xc9"


def random_input(generator):
    lines = []
    for line in range(generator.randrange(0, 600)):
        if generator.random() < 0.01:  # longer than one read
            lines.append(b"L\t" + bytes(generator.choices(b"xX\t\r", k=generator.randrange(4090, 4100))))
        lines.append(bytes(generator.choices(BYTES, k=generator.randrange(0, 30))))
    return b"\n".join(lines)


@pytest.mark.parametrize("seed", range(40))
# Their NULs and long lines are what the lists do not keep as written.
@pytest.mark.filterwarnings("ignore::zelcomputeritem.ListWarning")
def test_random_inputs_read_and_find_as_in_c(seed, list_file):
    generator = random.Random(seed)
    data = random_input(generator)
    expected = CList(data)
    computers = zel.read_bytes(data)
    got = [(x.ip_bytes, x.name_bytes) for x in computers]
    assert got == expected.computers()
    assert [(x.ip_bytes, x.name_bytes) for x in zel.flat_image(list_file(data))] == got
    texts = [text for pair in got[:20] for text in pair] + [b"ab", b"AB", b"\xe9", b"\t"]
    for text in texts:
        if b"\0" in text or b"\n" in text:
            continue
        changed = bytes(generator.choice((byte, bytes([byte]).swapcase()[0])) for byte in text)
        for query in (text, changed):
            for find, lookup in ((computers.find, c.ZelFindItem_Similar), (computers.find_ip, c.ZelFindItem_EqualIP)):
                at = expected.find(lookup, query)
                assert find(query) == (None if at < 0 else computers[at]), (query, find)
