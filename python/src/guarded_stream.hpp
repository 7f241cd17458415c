// A C stream over a source that may never end: a descriptor that is not a
// regular file (a pipe, /dev/zero), or a file object's own read(). It
// yields at most zel::max_list_file_bytes, the largest file a list keeps
// whole, and fails with EFBIG when more comes; and a signal that stops a
// read (Ctrl-C in a pipe that never ends) runs Python's handler, whose
// exception ends the read.
#pragma once

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

namespace zelpy {

namespace py = pybind11;

class GuardedStream {
public:
    // Reads descriptor (owned by the caller, open while the stream is).
    explicit GuardedStream(int descriptor);
    // Reads file.read(n), with the GIL, and seeks with file.seek when it
    // is seekable. Made with the GIL held.
    GuardedStream(py::object file, bool seekable);
    GuardedStream(const GuardedStream &) = delete;
    GuardedStream &operator=(const GuardedStream &) = delete;
    ~GuardedStream();

    std::FILE *get() const noexcept { return stream_.get(); }
    // The Python exception a read of the object, or a signal's handler,
    // raised: thrown again, after the library has given up. GIL held.
    void throw_what_python_raised();

    struct Source {
        int descriptor = -1;
        py::object file; // or none
        std::uintmax_t yielded = 0;
        std::exception_ptr raised;
    };

private:
    std::unique_ptr<Source> source_;
    zel::File stream_;
};

} // namespace zelpy
