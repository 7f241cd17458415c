"""Reading: the C tests' read cases, every kind of source, where a file
object is left, and the errors."""
import contextlib
import errno
import io
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import zelcomputeritem as zel
from conftest import as_bytes, numbered_lines, read_cases

CASES = read_cases()


@pytest.mark.parametrize("name,data,expected", CASES, ids=[c[0] for c in CASES])
def test_read_cases(name, data, expected, list_file):
    assert as_bytes(zel.read_bytes(data)) == expected
    assert as_bytes(zel.read(list_file(data))) == expected
    assert as_bytes(zel.flat_image(list_file(data))) == expected


@pytest.mark.parametrize("kind", [str, bytes, pathlib.Path])
def test_paths_of_each_type(kind, sample):
    path = os.fsencode(sample) if kind is bytes else kind(sample)
    assert zel.read(path)[1] == ("10.0.0.5", "PC-A")
    assert zel.flat_image(path)[1] == ("10.0.0.5", "PC-A")


@pytest.mark.parametrize("data", [bytearray(b"1\ta\n"), memoryview(b"x1\ta\n")[1:]])
def test_read_bytes_takes_any_bytes_like(data):
    assert zel.read_bytes(data)[0] == ("1", "a")


def test_read_bytes_refuses_str():
    with pytest.raises(TypeError):
        zel.read_bytes("1\ta\n")


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_a_file_object_is_read_from_its_position_and_left_after_the_last_line(read, list_file):
    # The object's buffer has taken the whole file in; the library reads
    # from the line after the one read, and the object is moved to where
    # the library stopped: past the line dropped after the 4096th item.
    data = b"skipped\theader\n" + numbered_lines(0, 4100)
    with open(list_file(data), "rb") as f:
        assert f.readline() == b"skipped\theader\n"
        computers = read(f)
        assert len(computers) == zel.MAX_LIST_ITEMS
        assert computers[0] == ("10.0.0.0", "host0")
        assert computers[-1] == ("10.0.15.255", "host4095")
        assert f.read() == numbered_lines(4097, 4100)


def test_a_read_to_the_end_leaves_the_object_at_the_end(list_file):
    with open(list_file(b"1\ta\n2\tb\n"), "rb") as f:
        f.read(4)
        assert as_bytes(zel.read(f)) == [(b"2", b"b")]
        assert f.tell() == 8 and f.read() == b""


def test_a_large_read_ahead_buffer_is_dropped(list_file):
    # The whole file is in the object's buffer, and the seek back stays
    # in it: the object must not take its buffer for the file afterwards.
    data = numbered_lines(0, 5000)
    with open(list_file(data), "rb", buffering=1 << 20) as f:
        f.read(1)
        f.seek(0)
        assert len(zel.read(f)) == zel.MAX_LIST_ITEMS
        stopped = f.tell()
        assert stopped == len(numbered_lines(0, 4097))
        assert f.read() == data[stopped:]


def pipe_with(data):
    read_end, write_end = os.pipe()
    os.write(write_end, data)
    os.close(write_end)
    return read_end


def test_an_unbuffered_pipe_is_read():
    with open(pipe_with(b"1\ta\n2\tb\n"), "rb", buffering=0) as f:
        assert as_bytes(zel.read(f)) == [(b"1", b"a"), (b"2", b"b")]
    with open(pipe_with(b"1\ta\n"), "rb", buffering=0) as f:
        assert len(zel.flat_image(f)) == 1


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_a_buffered_pipe_is_read_through_its_own_read_with_what_it_holds(read):
    with open(pipe_with(b"1\ta\n2\tb\n3\tc\n"), "rb") as f:
        assert f.readline() == b"1\ta\n"  # the rest is in the object's buffer
        assert as_bytes(read(f)) == [(b"2", b"b"), (b"3", b"c")]


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_an_object_without_a_descriptor_is_read_through_read_and_left_after_the_last_line(read):
    data = b"skipped\theader\n" + numbered_lines(0, 4100)
    source = io.BytesIO(data)
    assert source.readline() == b"skipped\theader\n"
    computers = read(source)
    assert len(computers) == zel.MAX_LIST_ITEMS and computers[-1] == ("10.0.15.255", "host4095")
    assert source.read() == numbered_lines(4097, 4100)
    short = io.BytesIO(b"1\ta\n2\tb")
    assert as_bytes(read(short)) == [(b"1", b"a"), (b"2", b"b")] and short.tell() == 7


def test_standard_input_from_a_pipe():
    script = "import sys, zelcomputeritem; print(list(zelcomputeritem.read(sys.stdin.buffer)))"
    done = subprocess.run([sys.executable, "-c", script], input=b"1\ta\n2\tb\n", capture_output=True, timeout=20)
    assert done.stdout == b"[Computer(ip='1', name='a'), Computer(ip='2', name='b')]\n", done.stderr


class Endless(io.RawIOBase):
    """A file object whose read() never runs out of lines."""

    def readable(self):
        return True

    def readinto(self, buffer):
        line = b"10.0.0.1\tpc\n"
        n = len(buffer) // len(line) * len(line) or len(buffer)
        buffer[:n] = (line * (n // len(line) + 1))[:n]
        return n


class Zeros:
    """A file object without a descriptor whose read() gives NULs forever."""

    def read(self, n):
        return bytes(n)


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
@pytest.mark.parametrize("source", ["/dev/zero", "object", "pipe"])
def test_an_endless_source_ends_at_the_largest_file_a_list_keeps(read, source):
    if source == "/dev/zero" and not os.path.exists("/dev/zero"):
        pytest.skip("no /dev/zero")
    with contextlib.ExitStack() as stack:
        if source == "object":
            given = Zeros()
        elif source == "pipe":
            writer = subprocess.Popen(["yes", "no tab here"], stdout=subprocess.PIPE)
            stack.callback(writer.wait)
            stack.callback(writer.kill)
            given = stack.enter_context(open(writer.stdout.fileno(), "rb", buffering=0, closefd=False))
        else:
            given = source
        with pytest.raises(OSError) as failure:
            read(given)
    assert failure.value.errno == errno.EFBIG
    assert zel.MAX_FILE_BYTES == zel.MAX_LIST_ITEMS * (zel.MAX_LINE_BYTES + 2)


def test_an_endless_object_of_lines_stops_at_the_4096th_computer():
    assert len(zel.read(Endless())) == zel.MAX_LIST_ITEMS


def test_a_file_of_the_largest_size_is_read_whole(list_file):
    # Pieces of NULs, each a line no computer comes of, up to the bound.
    data = bytes(zel.MAX_FILE_BYTES)
    assert len(zel.read(io.BytesIO(data))) == 0
    with pytest.raises(OSError):
        zel.read(io.BytesIO(data + b"\n"))


@pytest.mark.skipif(sys.platform != "linux", reason="peak memory as Linux counts it")
def test_a_huge_regular_file_is_read_in_bounded_memory(tmp_path):
    # 512 MiB of a hole, no computer in it: every byte is read, and what
    # the survey is given stays within the largest file a list keeps whole,
    # which the warning says.
    huge = tmp_path / "huge.txt"
    with open(huge, "wb") as f:
        f.truncate(512 << 20)
    script = textwrap.dedent(f"""
        import resource, warnings, zelcomputeritem
        with warnings.catch_warnings(record=True) as warned:
            warnings.simplefilter("always")
            assert len(zelcomputeritem.read({str(huge)!r})) == 0
        print(len(warned), str(warned[0].message))
        print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=120, text=True)
    assert done.returncode == 0, done.stderr
    said, peak_kib = done.stdout.splitlines()
    assert said.startswith("1 ") and f"larger than {zel.MAX_FILE_BYTES} bytes" in said
    assert int(peak_kib) < 256 << 10


@pytest.mark.parametrize("call", ["read", "check"])
@pytest.mark.parametrize("written", [b"", b"1\ta\n"], ids=["nothing", "a-line"])
@pytest.mark.parametrize("source", ["fifo", "pipe"])
def test_ctrl_c_ends_a_read_that_waits_forever(source, written, call, tmp_path):
    # A pipe whose writer writes nothing more and never closes: the read
    # waits until SIGINT, whose KeyboardInterrupt ends it, a line read
    # before or not.
    script = textwrap.dedent(f"""
        import os, sys, zelcomputeritem
        fifo = {str(tmp_path / "fifo")!r}
        if {source!r} == "fifo":
            os.mkfifo(fifo)
            w = os.open(fifo, os.O_RDWR)  # a writer that never closes
            source = fifo
        else:
            r, w = os.pipe()
            source = open(r, "rb")
        os.write(w, {written!r})
        print("reading", flush=True)
        try:
            zelcomputeritem.{call}(source)
        except KeyboardInterrupt:
            print("interrupted")
    """)
    with subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True) as child:
        try:
            assert child.stdout.readline() == "reading\n"
            time.sleep(0.5)
            child.send_signal(signal.SIGINT)
            out, _ = child.communicate(timeout=20)
        finally:
            child.kill()
    assert out == "interrupted\n"


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_missing_file(read, tmp_path):
    missing = tmp_path / "missing.txt"
    with pytest.raises(FileNotFoundError) as failure:
        read(missing)
    assert failure.value.errno == errno.ENOENT
    assert failure.value.filename == missing


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_folder(read, tmp_path):
    with pytest.raises(IsADirectoryError) as failure:
        read(str(tmp_path))
    assert failure.value.errno == errno.EISDIR
    assert failure.value.filename == str(tmp_path)


PROC_STATUS = pathlib.Path("/proc/self/status")


@pytest.mark.skipif(not PROC_STATUS.exists(), reason="no /proc")
@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_a_proc_file_object_that_cannot_seek_from_its_end(read):
    # A regular file that says it is empty and cannot seek from its end,
    # whose lines ("Name:<TAB>python3") the object's read() gives.
    with open(PROC_STATUS, "rb") as f:
        assert f.readline().startswith(b"Name:\t")
        computers = read(f)
        assert computers[0].ip == "Umask:" and len(computers) > 10


@pytest.mark.parametrize("read", [zel.read, zel.flat_image])
def test_write_only_file_object(read, tmp_path):
    path = tmp_path / "out.txt"
    with open(path, "wb") as f:
        with pytest.raises(OSError) as failure:
            read(f)
    assert failure.value.errno == errno.EBADF
    assert failure.value.filename == str(path)


@pytest.mark.parametrize("source", [io.StringIO("1\ta\n"), 42, object()])
def test_objects_that_are_no_binary_file(source, sample):
    with pytest.raises(TypeError):
        zel.read(source)
    with open(sample) as text_file:
        with pytest.raises(TypeError, match="'rb'"):
            zel.read(text_file)


def test_the_gil_is_released_while_reading():
    # A thread reads a pipe that the main thread fills only once the read
    # waits on it (given time to): with the GIL held by the read, the main
    # thread would never wake from its sleep to fill it.
    script = textwrap.dedent("""
        import os, threading, time, zelcomputeritem
        r, w = os.pipe()
        got = []
        reader = threading.Thread(target=lambda: got.append(zelcomputeritem.read(open(r, "rb", buffering=0))))
        reader.start()
        time.sleep(0.5)
        os.write(w, b"1\\ta\\n")
        os.close(w)
        reader.join()
        print(len(got[0]))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=20, text=True)
    assert done.stdout == "1\n", done.stderr


def test_the_gil_is_released_while_reading_bytes():
    # 200 MiB of lines without a computer take the reader a while; the
    # main thread runs meanwhile only if the read let the GIL go.
    data = b"x\n" * (100 << 20)
    started = threading.Event()

    def read():
        started.set()
        zel.read_bytes(data)

    reader = threading.Thread(target=read)
    reader.start()
    started.wait()
    turns = 0
    while reader.is_alive():
        turns += 1
        time.sleep(0.001)
    reader.join()
    assert turns >= 5


@pytest.mark.parametrize("read", ["read", "flat_image"])
def test_a_fifo_is_read_while_another_thread_writes_it(read):
    # The open of a FIFO waits for its writer: with the GIL held meanwhile,
    # the main thread could never open it to write.
    script = textwrap.dedent(f"""
        import os, tempfile, threading, zelcomputeritem
        path = os.path.join(tempfile.mkdtemp(), "fifo")
        os.mkfifo(path)
        got = []
        reader = threading.Thread(target=lambda: got.append(zelcomputeritem.{read}(path)))
        reader.start()
        with open(path, "wb") as writer:
            writer.write(b"1\\ta\\n2\\tb\\n")
        reader.join()
        os.remove(path)
        os.rmdir(os.path.dirname(path))
        print(len(got[0]))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=20, text=True)
    assert done.stdout == "2\n", done.stderr
