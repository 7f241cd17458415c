"""write(path) replaces a file whole or not at all, keeping what the file
had: the file transaction the zelcomputers tool edits through."""
import errno
import os
import stat
import subprocess
import sys
import textwrap

import pytest

import zelcomputeritem as zel

OLD = b"10.0.0.1\told\n"
NEW = b"10.0.0.2\tnew\n"


def new_list():
    return zel.read_bytes(NEW)


def scratch_files(folder):
    return [name for name in os.listdir(folder) if name.startswith(".zel")]


def test_write_replaces_the_file_keeping_its_mode_and_attributes(tmp_path):
    path = tmp_path / "l.txt"
    path.write_bytes(OLD)
    os.chmod(path, 0o640)
    try:
        os.setxattr(path, "user.origin", b"kept")
    except OSError:
        pass  # a file system without user attributes
    attributes = os.listxattr(path)
    before = os.stat(path)
    new_list().write(path)
    after = os.stat(path)
    assert path.read_bytes() == NEW
    assert after.st_ino != before.st_ino  # a new file, renamed over the old
    assert stat.S_IMODE(after.st_mode) == 0o640
    assert (after.st_uid, after.st_gid) == (before.st_uid, before.st_gid)
    assert os.listxattr(path) == attributes
    if attributes:
        assert os.getxattr(path, "user.origin") == b"kept"
    assert scratch_files(tmp_path) == []


def test_write_through_a_link_replaces_its_target(tmp_path):
    (tmp_path / "target.txt").write_bytes(OLD)
    os.symlink("target.txt", tmp_path / "link.txt")
    new_list().write(tmp_path / "link.txt")
    assert os.path.islink(tmp_path / "link.txt")
    assert (tmp_path / "target.txt").read_bytes() == NEW


def test_write_makes_a_missing_file(tmp_path):
    new_list().write(str(tmp_path / "made.txt"))
    assert (tmp_path / "made.txt").read_bytes() == NEW
    assert scratch_files(tmp_path) == []


@pytest.mark.parametrize(
    "read, why",
    [
        (b"10.0.0.2\tok\n10.0.0.1\tpc\r\tspare\n", "the name holds a CR"),
        (b"10.0.0.1\t" + b"x" * 4086 + b"\n", "longer than 4095 bytes"),
    ],
    ids=["a name that ends in a CR", "a piece of 4095 bytes"],
)
def test_write_refuses_a_computer_the_file_would_not_give_back(tmp_path, read, why):
    path = tmp_path / "l.txt"
    path.write_bytes(OLD)
    with pytest.raises(ValueError, match=why):
        zel.read_bytes(read).write(path)
    assert path.read_bytes() == OLD
    assert os.listdir(tmp_path) == ["l.txt"]


def test_write_refuses_a_file_with_two_links_and_changes_neither(tmp_path):
    path = tmp_path / "l.txt"
    path.write_bytes(OLD)
    os.link(path, tmp_path / "second.txt")
    with pytest.raises(OSError, match="2 hard links") as failure:
        new_list().write(path)
    assert failure.value.filename == path
    assert path.read_bytes() == OLD == (tmp_path / "second.txt").read_bytes()
    assert scratch_files(tmp_path) == []


# A failed write (here: past the file-size limit, in a process of its own)
# leaves the old file whole and no new file: an open of the path for
# writing would have emptied it first.
def test_a_failed_write_leaves_the_old_file_and_no_new_one(tmp_path):
    path = tmp_path / "l.txt"
    path.write_bytes(OLD)
    script = textwrap.dedent(
        f"""
        import resource, zelcomputeritem as zel
        resource.setrlimit(resource.RLIMIT_FSIZE, (8, 8))
        try:
            zel.read_bytes({NEW!r} * 4).write({str(path)!r})
        except OSError as failure:
            print(failure.errno, failure.filename)
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert done.stdout == f"{errno.EFBIG} {path}\n"
    assert path.read_bytes() == OLD
    assert scratch_files(tmp_path) == []


def test_write_into_a_fifo_writes_it_as_it_is(tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        new_list().write(fifo)
        assert os.read(reader, 100) == NEW
    finally:
        os.close(reader)
    assert stat.S_ISFIFO(os.stat(fifo).st_mode)


# A FIFO that no one reads yet: the write waits for a reader, as open()
# would, and the program's other threads run meanwhile.
def test_a_write_that_waits_for_a_fifos_reader_lets_other_threads_run(tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    script = textwrap.dedent(
        f"""
        import os, threading, time, zelcomputeritem as zel
        writer = threading.Thread(target=zel.read_bytes({NEW!r}).write, args=({str(fifo)!r},))
        writer.start()
        time.sleep(0.3)
        print("ran", flush=True)
        reader = os.open({str(fifo)!r}, os.O_RDONLY)
        writer.join()
        print(os.read(reader, 100))
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=20)
    assert (done.stdout, done.stderr) == (f"ran\n{NEW!r}\n", "")


# Ctrl-C while write waits for another edit's lock ends the wait at once
# with the program's own handler's exception, the file as it was.
def test_ctrl_c_ends_a_wait_for_the_lock(tmp_path):
    path = tmp_path / "l.txt"
    path.write_bytes(OLD)
    holder = subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent(
            f"""
            import fcntl, os, sys, time
            fd = os.open({str(path)!r}, os.O_RDWR)
            fcntl.lockf(fd, fcntl.LOCK_EX)
            print("held", flush=True)
            sys.stdin.read()
            """)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "held\n"
        script = textwrap.dedent(
            f"""
            import os, signal, threading, time, zelcomputeritem as zel
            class Stopped(Exception):
                pass
            def stop(number, frame):
                raise Stopped
            signal.signal(signal.SIGINT, stop)
            threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
            began = time.monotonic()
            try:
                zel.read_bytes({NEW!r}).write({str(path)!r})
            except Stopped:
                print("stopped", time.monotonic() - began < 5)
            """
        )
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=30)
    finally:
        holder.communicate("")
    assert (done.stdout, done.stderr) == ("stopped True\n", "")
    assert path.read_bytes() == OLD
    assert scratch_files(tmp_path) == []


# A program run with its standard descriptors closed, whose other thread
# writes to them all the while: none of its writes may land in the list or
# the new file, not even in the moment between an open and what follows.
def test_no_stray_write_to_a_closed_standard_descriptor_lands_in_the_list(tmp_path):
    path = tmp_path / "l.txt"
    path.write_bytes(OLD)
    script = textwrap.dedent(
        f"""
        import os, threading, zelcomputeritem as zel
        listed = zel.read_bytes({NEW!r})
        done = threading.Event()
        def stray():
            while not done.is_set():
                for fd in (0, 1, 2):
                    try:
                        os.write(fd, b"stray\\n")
                    except OSError:
                        pass
        writer = threading.Thread(target=stray, daemon=True)
        writer.start()
        failed = []
        for _ in range(1000):
            try:
                listed.write({str(path)!r})
            except OSError as failure:
                failed.append(str(failure))
        done.set()
        with open({str(tmp_path / "result")!r}, "w") as result:
            result.write(repr(failed[:1]))
        """
    )
    subprocess.run(["sh", "-c", 'exec "$0" -c "$1" <&- >&- 2>&-', sys.executable, script],
                   check=True, timeout=120)
    assert (tmp_path / "result").read_text() == "[]"
    assert path.read_bytes() == NEW
    assert scratch_files(tmp_path) == []


# More new files at once than a stop has room to name (threads each making
# a list, every one held in its fsync by the call shim): a stop still
# leaves none of them.
def test_a_stop_removes_the_new_files_of_many_writing_threads(tmp_path):
    shim = os.environ.get("ZEL_CALL_SHIM")
    if not shim:
        pytest.skip("no call shim in this build")
    script = textwrap.dedent(
        f"""
        import os, signal, threading, time, zelcomputeritem as zel
        listed = zel.read_bytes({NEW!r})
        for i in range(12):
            threading.Thread(target=listed.write, args=(os.path.join({str(tmp_path)!r}, f"l{{i}}.txt"),),
                             daemon=True).start()
        began = time.monotonic()
        while len(os.listdir({str(tmp_path)!r})) < 16 and time.monotonic() - began < 10:
            time.sleep(0.05)
        time.sleep(0.2)
        os.kill(os.getpid(), signal.SIGTERM)
        """
    )
    environment = dict(os.environ, LD_PRELOAD=shim, ZEL_FAIL="stall-fsync", ZEL_STALL_SECONDS="30")
    done = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == -15, done.stderr
    assert os.listdir(tmp_path) == []
