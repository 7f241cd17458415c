"""A list as a Python sequence, its texts as str and bytes, the lookups and
the edits."""
import pytest

import zelcomputeritem as zel
from conftest import as_bytes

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
    for absent in [("10.0.0.6", "pc-b"), ("10.0.0.6",), "PC-B", ("1\0", "a"), (1, 2)]:
        assert absent not in view
    assert repr(view).endswith(", 4 computers>")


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


@pytest.mark.parametrize("ip,name", [("10.0.0.1", "a\0b"), ("10.0.0.1\n", "a"), ("10.0.0.1", "a\r"), ("1", "a\nb")])
def test_add_refuses_what_a_file_cannot_hold(ip, name):
    computers = zel.read_bytes(SAMPLE)
    with pytest.raises(ValueError):
        computers.add(ip, name)
    assert bytes(computers) == SAMPLE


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
    import io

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
