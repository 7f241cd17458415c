"""What a read does not keep, told: check's findings, strict reads and the
one warning of a lenient read, all from the survey the tool reports."""
import warnings

import pytest

import zelcomputeritem as zel

LONG = b"10.0.0.2\t" + b"x" * 5000 + b"\n"
PAST = b"".join(b"10.0.%d.%d\th\n" % divmod(i, 250) for i in range(4100))

# The first line a list does not keep as written, and how many there are.
LOSSES = [
    ("long-line", b"10.0.0.1\tone\n" + LONG, 2, 1),
    ("nul", b"10.0.0.1\to\0ne\n\0\n", 1, 2),
    ("past-limit", PAST, 4097, 1),
    ("long-line", b"1\ta\n" + LONG + b"3\tc\0d\n", 2, 2),
]


def readers(list_file):
    def from_file_object(data, **kw):
        with open(list_file(data), "rb") as f:
            return zel.read(f, **kw)

    return {
        "read": lambda data, **kw: zel.read(list_file(data), **kw),
        "read_bytes": lambda data, **kw: zel.read_bytes(data, **kw),
        "flat_image": lambda data, **kw: zel.flat_image(list_file(data), **kw),
        "read(file object)": from_file_object,
    }


IDS = ["long-line", "nuls", "past-limit", "long-line-and-nul"]


@pytest.mark.parametrize("kind, data, line, count", LOSSES, ids=IDS)
def test_a_strict_read_names_the_first_line_it_would_lose(kind, data, line, count, list_file):
    for name, read in readers(list_file).items():
        with pytest.raises(zel.ListError, match=rf"^line {line}: .* \[{kind}\]$") as raised:
            read(data, strict=True)
        assert isinstance(raised.value, ValueError), name


@pytest.mark.parametrize("kind, data, line, count", LOSSES, ids=IDS)
def test_a_lenient_read_warns_once_and_keeps_what_the_library_reads(
    kind, data, line, count, list_file
):
    expected = None
    for name, read in readers(list_file).items():
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = [tuple(c) for c in read(data)]
        assert [w.category for w in caught] == [zel.ListWarning], name
        message = str(caught[0].message)
        assert message.startswith(f"line {line}: "), name
        assert f"[{kind}]" in message, name
        assert (f"; {count} lines are not kept" in message) == (count > 1), name
        # The warning names the caller's own line.
        assert caught[0].filename == __file__, name
        if expected is None:
            expected = got
        assert got == expected, name


def test_a_list_kept_whole_reads_without_a_word(list_file):
    data = b"10.0.0.1\tone\nno tab\n10.0.0.1\tone\tspare\n"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for read in readers(list_file).values():
            assert len(read(data, strict=True)) == 2


def test_warnings_made_errors_raise_list_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error", zel.ListWarning)
        with pytest.raises(zel.ListWarning):
            zel.read_bytes(LONG)


def test_a_file_object_is_left_after_the_line_the_reader_dropped(list_file):
    with open(list_file(PAST), "rb") as f, warnings.catch_warnings():
        warnings.simplefilter("ignore")
        zel.read(f)
        assert f.tell() == len(b"".join(PAST.splitlines(keepends=True)[:4097]))


def test_check_gives_the_tool_s_findings():
    data = b"10.0.0.1\tPC-A\tx\n10.0.0.1\tpc-a\nonly\n\xef\xbb\xbf\n"
    found = zel.check(data)
    assert found == [
        zel.Finding(1, "error", "extra-field", "a third field, 'x', ignored", None),
        zel.Finding(2, "warning", "duplicate-ip",
                    "the IP address '10.0.0.1' is line 1's too: lookups by IP address and add "
                    "reach only that one", 1),
        zel.Finding(2, "warning", "same-name",
                    "the name 'pc-a' is line 1's when A to Z are folded: only that one is "
                    "found by name", 1),
        zel.Finding(3, "error", "fields", "one field, no TAB: the line is skipped", None),
        zel.Finding(4, "error", "fields", "one field, no TAB: the line is skipped", None),
    ]
    assert found[0].kind == found[0][2] == "extra-field"


def test_check_reads_paths_file_objects_and_bytes_alike(list_file):
    data = b"10.0.0.1\t\xe9t\xe9\n" + LONG
    expected = zel.check(data)
    assert [f.kind for f in expected] == ["not-utf8", "long-line"]
    # The message keeps the file's bytes.
    assert expected[0].message.encode("utf-8", "surrogateescape").startswith(b"the name '\xe9t\xe9'")
    path = list_file(data)
    assert zel.check(path) == expected
    with open(path, "rb") as f:
        assert zel.check(f) == expected
    assert zel.check(bytearray(data)) == expected


def test_check_of_a_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        zel.check(tmp_path / "missing.txt")
