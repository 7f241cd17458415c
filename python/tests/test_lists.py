"""A list as a Python sequence, its texts as str and bytes, the lookups and
the edits."""
import collections.abc
import copy
import io
import pickle

import pytest

import zelcomputeritem as zel
from conftest import as_bytes, numbered_lines

SAMPLE = b"10.0.0.1\tgateway\n10.0.0.5\tPC-A\n10.0.0.6\tPC-B\n10.0.0.5\tsecond\n"


@pytest.fixture(params=["list", "image"])
def view(request, list_file):
    """The sample as a ComputerList and as a FlatImage, which read alike."""
    if request.param == "list":
        return zel.read_bytes(SAMPLE)
    return zel.flat_image(list_file(SAMPLE))


def test_sequence(view):
    assert len(view) == 4
    assert view[0] == ("10.0.0.1", "gateway") and view[-1] == view[3]
    assert view[1:3] == [("10.0.0.5", "PC-A"), ("10.0.0.6", "PC-B")]
    assert view[::-2] == [view[3], view[1]]
    assert [name for _, name in view] == ["gateway", "PC-A", "PC-B", "second"]
    assert ("10.0.0.6", "PC-B") in view and (b"10.0.0.6", b"PC-B") in view
    for absent in [("10.0.0.6", "pc-b"), ("10.0.0.6",), "pc-", "1\0", b"a\nb", ("1\0", "a"), (1, 2), 1]:
        assert absent not in view
    assert repr(view).endswith(", 4 computers>")


def test_a_real_sequence(view):
    assert isinstance(view, collections.abc.Sequence)
    # A text is in it as find finds it: a name in any case, an IP address.
    for text in ["pc-a", "PC-B", b"gateway", "10.0.0.5", b"10.0.0.6", "second"]:
        assert text in view and view.find(text) is not None, text
    assert view.index(("10.0.0.5", "second")) == 3
    assert view.index((b"10.0.0.5", b"PC-A"), 1, -1) == 1
    assert view.index(view[2], -2) == 2
    for absent, start in [(("10.0.0.5", "PC-A"), 2), (("x", "y"), 0), ("PC-A", 0)]:
        with pytest.raises(ValueError):
            view.index(absent, start)
    assert view.count(("10.0.0.5", "PC-A")) == 1 and view.count(("x", "y")) == 0
    assert list(reversed(view)) == list(view)[::-1]


@pytest.mark.parametrize("index", [2**64, -(2**64), 2**63])
def test_an_index_too_large_for_an_index_is_an_index_error(view, index):
    with pytest.raises(IndexError):
        view[index]


def test_lists_compare_by_contents_and_have_no_hash():
    computers = zel.read_bytes(SAMPLE)
    assert computers == zel.read_bytes(SAMPLE) and not computers != zel.read_bytes(SAMPLE)
    assert computers != zel.read_bytes(SAMPLE[:-1] + b"x")
    assert computers != zel.read_bytes(SAMPLE + b"1\ta\n")
    assert computers != list(computers)
    assert computers.__hash__ is None
    with pytest.raises(TypeError):
        hash(computers)


@pytest.mark.parametrize(
    "clone",
    [copy.copy, copy.deepcopy, lambda c: pickle.loads(pickle.dumps(c)),
     lambda c: pickle.loads(pickle.dumps(c, protocol=0))],
    ids=["copy", "deepcopy", "pickle", "pickle-0"],
)
def test_copies_hold_the_same_computers_and_are_their_own(clone):
    # Duplicate IP addresses, which add would rename, a CR inside a name, and
    # one ending a name that a further field followed, which a line end
    # right after the name would take for its own.
    computers = zel.read_bytes(SAMPLE + b"10.0.0.5\tthird\n1\ta\rb\n2\tb\r\tmore\n")
    made = clone(computers)
    assert made == computers and made is not computers
    assert bytes(made) == bytes(computers)
    made.add("10.0.0.9", "new")
    assert len(computers) == 7 and len(made) == 8


@pytest.mark.parametrize("kind", [zel.ComputerList, zel.FlatImage])
def test_an_instance_that_new_made_alone_raises_type_error(kind):
    empty = kind.__new__(kind)
    calls = [len, repr, iter, lambda o: o[0], lambda o: o[0:1], lambda o: "a" in o,
             lambda o: o.find("a"), lambda o: o.find_ip("a"), lambda o: o.index(("a", "b")),
             lambda o: o.count(("a", "b"))]
    if kind is zel.ComputerList:
        calls += [bytes, lambda o: o == o, copy.copy, pickle.dumps, lambda o: o.add("1", "a"),
                  lambda o: o.remove("a"), lambda o: o.remove_ip("a"), lambda o: o.write(io.BytesIO())]
    else:
        calls += [memoryview]
    for call in calls:
        with pytest.raises(TypeError, match="holds nothing"):
            call(empty)
    with pytest.raises(TypeError, match="another object"):
        kind.__len__(zel.read_bytes(SAMPLE) if kind is zel.FlatImage else 42)


@pytest.mark.parametrize("index", [4, -5, 2**40])
def test_index_past_the_ends(view, index):
    with pytest.raises(IndexError):
        view[index]


def test_computer_is_a_named_tuple_in_file_order(view):
    ip, name = view[1]
    assert (ip, name) == (view[1].ip, view[1].name) == ("10.0.0.5", "PC-A")
    assert repr(view[1]) == "Computer(ip='10.0.0.5', name='PC-A')"
    assert view[1] == zel.Computer("10.0.0.5", "PC-A") and hash(view[1]) == hash(("10.0.0.5", "PC-A"))
    assert type(view[1]) is zel.Computer and view[1].name_bytes == b"PC-A"


@pytest.mark.parametrize(
    "text,found",
    [
        ("pc-a", ("10.0.0.5", "PC-A")),  # A to Z in any case
        (b"GATEWAY", ("10.0.0.1", "gateway")),
        ("10.0.0.5", ("10.0.0.5", "PC-A")),  # the first with the IP address
        ("second", ("10.0.0.5", "second")),
        ("pc-", None),
        ("", None),
    ],
)
def test_find(view, text, found):
    assert view.find(text) == found


@pytest.mark.parametrize("ip,found", [("10.0.0.6", ("10.0.0.6", "PC-B")), (b"10.0.0.5", ("10.0.0.5", "PC-A")), ("PC-B", None)])
def test_find_ip(view, ip, found):
    assert view.find_ip(ip) == found


@pytest.mark.parametrize("text,error", [("a\0b", ValueError), (b"a\n", ValueError), (5, TypeError), (None, TypeError)])
def test_lookup_arguments(view, text, error):
    for lookup in (view.find, view.find_ip):
        with pytest.raises(error):
            lookup(text)


def test_texts_keep_every_byte():
    # Not UTF-8: each byte that does not decode is carried by a surrogate,
    # and given back as it was.
    computers = zel.read_bytes(b"10.0.0.1\t\xc9t\xe9\n10.0.0.2\tcaf\xc3\xa9\n")
    assert computers[0].name == "\udcc9t\udce9" and computers[0].name_bytes == b"\xc9t\xe9"
    assert computers[1].name == "caf\u00e9"
    assert computers.find("\udcc9t\udce9") == computers.find(b"\xc9t\xe9") == computers[0]
    # Only A to Z are folded: not the bytes of other letters.
    assert computers.find("CAF\u00e9") == computers[1] and computers.find("CAF\u00c9") is None
    computers.add("10.0.0.3", "\udcff")
    assert bytes(computers).endswith(b"10.0.0.3\t\xff\n")


def test_add_appends_or_renames_by_ip():
    computers = zel.ComputerList()
    assert len(computers) == 0
    computers.add("10.0.0.1", "gateway")
    computers.add(b"10.0.0.2", b"printer")
    computers.add("10.0.0.1", "router")  # the IP address is there: renamed
    assert list(computers) == [("10.0.0.1", "router"), ("10.0.0.2", "printer")]


@pytest.mark.parametrize(
    "ip,name,reason",
    [
        ("1.1.1.1", "a\tb", "the name holds a TAB"),
        ("", "x", "the IP address is empty"),
        ("2.2.2.2", "", "the name is empty"),
        ("10.0.0.1", "a\0b", "the name holds a NUL"),
        ("10.0.0.1\n", "a", "the IP address holds an LF"),
        (b"10.0.0.1", b"a\r", "the name holds a CR"),
        ("1", "a\nb", "the name holds an LF"),
        ("3.3.3.3", "n" * 5000, "longer than 4095 bytes"),
        ("3.3.3.3", "n" * (zel.MAX_LINE_BYTES - 8), "longer than 4095 bytes"),
        ("10.0.0.1", "a\tb", "the name holds a TAB"),  # a rename too
    ],
)
def test_add_refuses_what_a_file_cannot_hold_naming_the_reason(ip, name, reason):
    computers = zel.read_bytes(SAMPLE)
    with pytest.raises(ValueError, match=reason):
        computers.add(ip, name)
    assert bytes(computers) == SAMPLE


def test_add_takes_the_longest_line_and_refuses_a_new_computer_for_a_full_list():
    computers = zel.read_bytes(numbered_lines(0, zel.MAX_LIST_ITEMS))
    before = bytes(computers)
    with pytest.raises(ValueError, match="the list holds 4096 computers"):
        computers.add("10.9.9.9", "one-more")
    assert bytes(computers) == before
    computers.add("10.0.0.7", "n" * (zel.MAX_LINE_BYTES - len("10.0.0.7") - 2))  # a rename
    assert zel.read_bytes(bytes(computers)) == computers


def test_remove_and_remove_ip():
    computers = zel.read_bytes(SAMPLE)
    assert computers.remove("pc-b") is True  # a name, in any case
    assert computers.remove("10.0.0.5") is True  # or an IP address: the first
    assert computers.remove("nothing") is False
    assert computers.remove_ip("second") is False  # IP addresses only
    assert computers.remove_ip(b"10.0.0.1") is True
    assert list(computers) == [("10.0.0.5", "second")]
    with pytest.raises(ValueError):
        computers.remove("a\0")


def test_computers_handed_out_outlive_edits():
    computers = zel.read_bytes(SAMPLE)
    first = computers[0]
    walk = iter(computers)
    computers.remove_ip("10.0.0.1")
    computers.add("10.0.0.1", "x" * 1000)
    assert first == ("10.0.0.1", "gateway")
    assert next(walk) == first and len(list(walk)) == 3


def test_write_to_a_path_and_to_a_file_object(tmp_path):
    computers = zel.read_bytes(b"\t10.0.0.1\t\tgateway\tspare\r\n10.0.0.2\tb")
    expected = b"10.0.0.1\tgateway\n10.0.0.2\tb\n"
    path = tmp_path / "out.txt"
    path.write_bytes(b"old contents, longer than the list")
    computers.write(path)
    assert path.read_bytes() == expected == bytes(computers)
    out = io.BytesIO()
    computers.write(out)
    assert out.getvalue() == expected
    assert as_bytes(zel.read(path)) == as_bytes(computers)


def test_write_errors(tmp_path):
    computers = zel.read_bytes(SAMPLE)
    with pytest.raises(IsADirectoryError) as failure:
        computers.write(tmp_path)
    assert failure.value.filename == tmp_path
    with pytest.raises(FileNotFoundError):
        computers.write(tmp_path / "no" / "such" / "folder.txt")
    with pytest.raises(OSError) as failure:
        computers.write("/dev/full")
    assert failure.value.errno == 28  # ENOSPC


class _Taking:
    """A writer that takes at most `most` bytes a call (none when 0)."""

    def __init__(self, most):
        self.most, self.got, self.calls = most, b"", 0

    def write(self, data):
        self.calls += 1
        taken = bytes(data[: self.most])
        self.got += taken
        return len(taken)


def test_write_gives_a_writer_the_rest_until_it_has_taken_all():
    computers = zel.read_bytes(SAMPLE)
    writer = _Taking(5)
    computers.write(writer)
    assert writer.got == bytes(computers)
    assert writer.calls == -(-len(bytes(computers)) // 5)


def test_write_to_a_writer_that_takes_nothing_raises_oserror():
    computers = zel.read_bytes(SAMPLE)
    writer = _Taking(0)
    with pytest.raises(OSError, match="took none"):
        computers.write(writer)
    assert writer.calls == 1


class _WouldBlock(io.RawIOBase):
    """A raw non-blocking file: it takes `most` bytes, then would block,
    which its write tells by returning None."""

    def __init__(self, most):
        self.most, self.got = most, b""

    def writable(self):
        return True

    def write(self, data):
        if not self.most:
            return None
        taken = bytes(data[: self.most])
        self.got, self.most = self.got + taken, self.most - len(taken)
        return len(taken)


@pytest.mark.parametrize("most", [0, 5])
def test_write_to_a_raw_writer_that_would_block_raises_blocking_io_error(most):
    computers = zel.read_bytes(SAMPLE)
    writer = _WouldBlock(most)
    with pytest.raises(BlockingIOError) as failure:
        computers.write(writer)
    assert failure.value.characters_written == most and writer.got == bytes(computers)[:most]


@pytest.mark.parametrize("path", ["keep\0.bak", b"keep\0.bak", "KEEP/keep\0"])
def test_a_nul_in_a_path_is_a_value_error_and_touches_nothing(path, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "keep").write_bytes(SAMPLE)
    kinds = [path] if isinstance(path, bytes) else [path, PathLike(path)]
    for each in kinds:
        for call in [zel.read, zel.flat_image, zel.read_bytes(SAMPLE).write]:
            with pytest.raises(ValueError, match="null byte"):
                call(each)
    assert (tmp_path / "keep").read_bytes() == SAMPLE
    assert sorted(p.name for p in tmp_path.iterdir()) == ["keep"]


class PathLike:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path
