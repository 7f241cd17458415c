#include "sources.hpp"

#include "ZelFileTransaction.hpp"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelpy {

namespace {

py::module_ io()
{
    return py::module_::import("io");
}

std::uintmax_t bytes_after(std::FILE *stream, std::uintmax_t start)
{
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode))
        return UINTMAX_MAX;
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    // At size 100, start 40 leaves 60; a start of 120 gives 0 where the unsigned subtraction would
    // wrap.
    return size > start ? size - start : 0;
}

// The object's descriptor, or -1 when it has none.
int descriptor_of(py::handle file)
{
    if (!py::hasattr(file, "fileno"))
        return -1;
    try {
        return file.attr("fileno")().cast<int>();
    } catch (py::error_already_set &failure) {
        if (!failure.matches(PyExc_OSError)) // io.UnsupportedOperation among them
            throw;
    }
    return -1;
}

bool seekable(py::handle file)
{
    return py::hasattr(file, "seekable") && file.attr("seekable")().cast<bool>();
}

// Drops a seekable object's read-ahead buffer, which a seek from the end
// does and a seek within the buffer would not, beside a descriptor moved by
// us. False, the object as it was, for a file that cannot seek from its
// end (/proc's): its buffer stays, and only its read() gives those bytes.
bool dropped_read_ahead(py::handle file)
{
    try {
        file.attr("seek")(0, 2);
        return true;
    } catch (py::error_already_set &failure) {
        if (!failure.matches(PyExc_OSError))
            throw;
    }
    return false;
}

// A descriptor that can be read: one open for writing only is refused as
// read(2) would refuse it.
void require_readable(int descriptor, py::handle name)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1)
        raise_os_error(errno, name);
    if ((flags & O_ACCMODE) == O_WRONLY)
        raise_os_error(EBADF, name);
}

// A C stream on a duplicate of the descriptor, which it closes.
zel::File stream_on(int descriptor, py::handle name)
{
    const int own = dup(descriptor);
    if (own == -1)
        raise_os_error(errno, name);
    zel::File stream{fdopen(own, "rb")};
    if (!stream) {
        const int code = errno;
        close(own);
        raise_os_error(code, name);
    }
    return stream;
}

} // namespace

bool is_path(py::handle source)
{
    return PyUnicode_Check(source.ptr()) || PyBytes_Check(source.ptr()) ||
           py::hasattr(source, "__fspath__");
}

std::filesystem::path path_of(py::handle source)
{
    // The file system's own bytes, as open() would pass them.
    const std::string bytes = py::module_::import("os").attr("fsencode")(source).cast<std::string>();
    if (bytes.find('\0') != std::string::npos)
        throw py::value_error("embedded null byte");
    return std::filesystem::path{bytes};
}

Source::Source(py::handle source)
{
    if (is_path(source))
        open_path(source);
    else
        open_object(source);
}

Source::~Source()
{
    // The guard reads stream_'s descriptor: it goes first.
    guard_.reset();
}

void Source::open_path(py::handle path)
{
    name_ = py::reinterpret_borrow<py::object>(path);
    const std::filesystem::path file = path_of(path);
    naming_the_file(name_, [&] {
        py::gil_scoped_release unlocked;
        stream_ = zel::open_binary(file);
    });
    guard_unless_regular();
}

void Source::open_object(py::handle file)
{
    file_ = py::reinterpret_borrow<py::object>(file);
    name_ = py::getattr(file, "name", py::none());
    if (py::isinstance(file, io().attr("TextIOBase")))
        throw py::type_error("a binary file is read, not a text one: open it with 'rb'");
    seekable_ = seekable(file);
    const int descriptor = descriptor_of(file);
    const bool raw = py::isinstance(file, io().attr("RawIOBase"));
    bool through_descriptor = descriptor >= 0 && (seekable_ || raw);
    std::uintmax_t start = 0;
    if (through_descriptor) {
        require_readable(descriptor, name_);
        if (seekable_) {
            start = file.attr("tell")().cast<std::uintmax_t>();
            through_descriptor = dropped_read_ahead(file);
        }
    }
    if (!through_descriptor) {
        // No descriptor, or one behind a buffer that cannot be dropped.
        if (!py::hasattr(file, "read"))
            throw py::type_error("a path or a binary file object is read; "
                                 "bytes in memory go to read_bytes");
        guard_ = std::make_unique<GuardedStream>(file_, seekable_);
        return;
    }
    stream_ = stream_on(descriptor, name_);
    if (seekable_) {
        if (fseeko(stream_.get(), static_cast<off_t>(start), SEEK_SET) != 0) {
            const int code = errno;
            file.attr("seek")(start);
            raise_os_error(code, name_);
        }
        bytes_left_ = bytes_after(stream_.get(), start);
    }
    guard_unless_regular();
}

void Source::guard_unless_regular()
{
    struct stat status {};
    if (fstat(fileno(stream_.get()), &status) == 0 && S_ISREG(status.st_mode)) {
        if (bytes_left_ == UINTMAX_MAX)
            bytes_left_ = static_cast<std::uintmax_t>(status.st_size);
        return;
    }
    bytes_left_ = UINTMAX_MAX;
    guard_ = std::make_unique<GuardedStream>(fileno(stream_.get()));
}

void Source::hand_back()
{
    if (!seekable_ || !file_)
        return;
    const off_t stopped = ftello(get());
    if (stopped >= 0)
        file_.attr("seek")(static_cast<long long>(stopped));
}

// A writer may take part of what it is given (a raw file, a pipe, a
// socket): it is given the rest until it has taken all. One that takes
// nothing would be given the same bytes for ever. A count it does not give
// (a write method that returns None) means it took them all, but from a
// raw file, whose None says it took nothing and would block: that is
// BlockingIOError, as a buffered file raises it.
void write_all_to(py::handle writer, const std::string &bytes)
{
    const py::object view = py::memoryview(py::bytes(bytes));
    const py::object write = writer.attr("write");
    const bool raw = py::isinstance(writer, io().attr("RawIOBase"));
    for (std::size_t done = 0; done < bytes.size();) {
        const py::object taken = write(view[py::slice(static_cast<py::ssize_t>(done),
                                                      static_cast<py::ssize_t>(bytes.size()), 1)]);
        if (taken.is_none() && raw) {
            const py::object failure = py::reinterpret_borrow<py::object>(PyExc_BlockingIOError)(
                EAGAIN, "write could not complete without blocking", done);
            PyErr_SetObject(PyExc_BlockingIOError, failure.ptr());
            throw py::error_already_set();
        }
        if (taken.is_none())
            return;
        const auto count = taken.cast<py::ssize_t>();
        if (count <= 0 || static_cast<std::size_t>(count) > bytes.size() - done) {
            const std::string why =
                count == 0 ? "the writer took none of the " + std::to_string(bytes.size() - done) +
                                 " bytes it was given"
                           : "the writer's write returned " + std::to_string(count) + " for " +
                                 std::to_string(bytes.size() - done) + " bytes";
            PyErr_SetString(PyExc_OSError, why.c_str());
            throw py::error_already_set();
        }
        done += static_cast<std::size_t>(count);
    }
}

namespace {

// A FIFO, a device or a folder has no file to replace: it is written to as
// open() would (a folder refuses: IsADirectoryError), the GIL released
// while the open waits for a FIFO's reader or a write for room; a signal
// that stops either runs its Python handler, and the call goes on unless
// the handler raised.
void write_in_place(const std::filesystem::path &path, const std::string &bytes, py::handle target)
{
    const auto failed = [&](int code) {
        if (code == EINTR && PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        if (code != EINTR)
            raise_os_error(code, target);
    };
    zel::File stream;
    for (int code = EINTR; !stream;) {
        {
            py::gil_scoped_release unlocked;
            stream.reset(std::fopen(path.c_str(), "wb"));
            code = errno;
        }
        if (!stream)
            failed(code);
    }
    for (std::size_t done = 0; done < bytes.size();) {
        int code = 0;
        {
            py::gil_scoped_release unlocked;
            errno = 0;
            done += std::fwrite(bytes.data() + done, 1, bytes.size() - done, stream.get());
            if (done < bytes.size() || std::fflush(stream.get()) != 0)
                code = errno != 0 ? errno : EIO;
            std::clearerr(stream.get());
        }
        if (code != 0)
            failed(code);
    }
    errno = 0;
    if (std::fclose(stream.release()) != 0)
        raise_os_error(errno != 0 ? errno : EIO, target);
}

} // namespace

void write_to(const zel::ComputerView &computers, py::handle target)
{
    if (!is_path(target)) {
        write_all_to(target, computers.bytes());
        return;
    }
    const std::filesystem::path path = path_of(target);
    // Ctrl-C while waiting for the lock: the program's handler runs (on
    // the main thread) and, when it raises, ends the wait with its
    // exception.
    const auto interrupted = [] {
        const PyGILState_STATE state = PyGILState_Ensure();
        const bool raised = PyErr_CheckSignals() != 0;
        PyGILState_Release(state);
        return raised;
    };
    std::optional<zel::file::Failure> failed;
    {
        py::gil_scoped_release unlocked;
        try {
            computers.write(path, interrupted);
        } catch (const zel::file::Failure &failure) {
            failed = failure;
        }
    }
    if (!failed)
        return;
    if (PyErr_Occurred() != nullptr)
        throw py::error_already_set();
    if (failed->trouble == zel::file::Trouble::not_regular) {
        write_in_place(path, computers.file_bytes(path), target);
        return;
    }
    // OSError(errno, strerror, filename): the subclass from the code, the
    // transaction's words; no errno where no system call failed.
    const py::object code = failed->trouble == zel::file::Trouble::system
                                ? py::object(py::int_(failed->code().value()))
                                : py::object(py::none());
    PyErr_SetObject(PyExc_OSError,
                    py::make_tuple(code, py::str(failed->what()), target).ptr());
    throw py::error_already_set();
}

} // namespace zelpy
