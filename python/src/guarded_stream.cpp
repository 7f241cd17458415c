/*
 * Wraps a descriptor or a Python file object in a glibc cookie stream, so that code written for a
 * FILE * reads it within a size bound. stdio calls read_guarded, which picks the reader by the
 * descriptor, cuts the request to what the bound leaves and counts what came. A Python exception
 * must not pass through stdio's C frames, so it is stored in Source::raised while the read returns
 * -1, and throw_what_python_raised throws it once the reading is over. The stream holds a bare
 * pointer to its Source, which must therefore outlive it.
 */
#include "guarded_stream.hpp"

#include <cerrno>
#include <cstring>
#include <utility>
#include <sys/types.h>
#include <unistd.h>

namespace zelpy {

namespace {

using Source = GuardedStream::Source;

// Runs the handlers of signals that came (Python's SIGINT handler raises
// KeyboardInterrupt); false, the exception kept, when one raised.
bool handlers_ran(Source &source)
{
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() == 0)
        return true;
    source.raised = std::make_exception_ptr(py::error_already_set());
    return false;
}

ssize_t read_descriptor(Source &source, char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(source.descriptor, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
        if (!handlers_ran(source)) {
            // Running Python code can change errno, so it is set again for the reader of the
            // stream.
            errno = EINTR;
            return -1;
        }
    }
}

ssize_t read_object(Source &source, char *buffer, std::size_t size)
{
    py::gil_scoped_acquire locked;
    try {
        const py::object got = source.file.attr("read")(size);
        if (got.is_none()) { // a non-blocking object with nothing yet
            errno = EAGAIN;
            return -1;
        }
        char *bytes = nullptr;
        Py_ssize_t length = 0;
        if (!PyBytes_Check(got.ptr()) || PyBytes_AsStringAndSize(got.ptr(), &bytes, &length) != 0)
            throw py::type_error("read(n) gave no bytes");
        // The copy below takes length as it is, so a longer answer would run past the end of
        // buffer.
        if (static_cast<std::size_t>(length) > size)
            throw py::value_error("read(n) gave more than n bytes");
        std::memcpy(buffer, bytes, static_cast<std::size_t>(length));
        return static_cast<ssize_t>(length);
    } catch (py::error_already_set &) {
        source.raised = std::current_exception();
    } catch (const py::builtin_exception &) {
        source.raised = std::current_exception();
    }
    errno = EINTR;
    return -1;
}

ssize_t read_guarded(void *cookie, char *buffer, std::size_t size)
{
    Source &source = *static_cast<Source *>(cookie);
    const auto read = [&](char *into, std::size_t n) {
        return source.descriptor >= 0 ? read_descriptor(source, into, n)
                                      : read_object(source, into, n);
    };
    // With 10 bytes left, a request for 4096 reads at most 10. Once room is 0, one byte is probed:
    // the source's end gives 0, a further byte gives EFBIG.
    const std::uintmax_t room = zel::max_list_file_bytes - source.yielded;
    if (room == 0) {
        // At the bound: the source must end here.
        char probe = 0;
        const ssize_t more = read(&probe, 1);
        if (more > 0)
            errno = EFBIG;
        return more > 0 ? -1 : more;
    }
    const ssize_t got = read(buffer, size < room ? size : static_cast<std::size_t>(room));
    if (got > 0)
        source.yielded += static_cast<std::uintmax_t>(got);
    return got;
}

int seek_guarded(void *cookie, off64_t *offset, int whence)
{
    Source &source = *static_cast<Source *>(cookie);
    if (source.descriptor >= 0) {
        const off64_t at = lseek64(source.descriptor, *offset, whence);
        if (at < 0)
            return -1;
        *offset = at;
        return 0;
    }
    py::gil_scoped_acquire locked;
    try {
        if (source.file.is_none())
            throw py::value_error("not seekable");
        *offset = source.file.attr("seek")(*offset, whence).cast<off64_t>();
        return 0;
    } catch (...) {
        // glibc asks when it closes the stream, too: no exception may stay.
        PyErr_Clear();
        errno = ESPIPE;
        return -1;
    }
}

zel::File open_guarded(Source &source, bool seekable)
{
    cookie_io_functions_t functions{};
    functions.read = read_guarded;
    // Without a seek function, seeks on the stream fail, as they do on a pipe.
    if (seekable)
        functions.seek = seek_guarded;
    zel::File stream{fopencookie(&source, "rb", functions)};
    if (!stream)
        throw std::bad_alloc();
    return stream;
}

} // namespace

GuardedStream::GuardedStream(int descriptor) : source_(std::make_unique<Source>())
{
    source_->descriptor = descriptor;
    // Seeking by 0 moves nothing but fails on a pipe, which tells whether the descriptor can seek.
    stream_ = open_guarded(*source_, lseek64(descriptor, 0, SEEK_CUR) >= 0);
}

GuardedStream::GuardedStream(py::object file, bool seekable) : source_(std::make_unique<Source>())
{
    source_->file = std::move(file);
    stream_ = open_guarded(*source_, seekable);
}

GuardedStream::~GuardedStream()
{
    // Before the source it reads.
    stream_.reset();
}

void GuardedStream::throw_what_python_raised()
{
    // The exchange empties raised, so a second call does not throw the same exception again.
    if (source_->raised)
        std::rethrow_exception(std::exchange(source_->raised, nullptr));
}

} // namespace zelpy
