// Where a list is read from and written to: a path (str, bytes or
// os.PathLike) or a binary file object, read from its position, the GIL
// released while the library reads.
#pragma once

#include "errors.hpp"
#include "guarded_stream.hpp"

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zelpy {

namespace py = pybind11;

bool is_path(py::handle source);
// The file system's bytes of a path; ValueError for a NUL in it, as open()
// gives, before any system call.
std::filesystem::path path_of(py::handle source);

// A C stream of what a source holds from its position. A regular file (a
// path's, or a file object's descriptor) is read as it is; anything else
// through a GuardedStream: a descriptor that is not a regular file, and a
// file object whose descriptor cannot serve (none, or a buffered object
// that cannot seek, or not from its end, whose read-ahead bytes only its
// read() gives), which is read through read(). A seekable object's
// read-ahead buffer is dropped first, and hand_back moves the object to
// where the library stopped; one that cannot seek is left where its last
// read ended.
class Source {
public:
    explicit Source(py::handle source);
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;
    ~Source();

    std::FILE *get() const noexcept { return guard_ ? guard_->get() : stream_.get(); }
    // The most the stream yields: the rest of a regular file, else no bound.
    std::uintmax_t bytes_left() const noexcept { return bytes_left_; }
    const py::object &name() const noexcept { return name_; }
    // Moves a seekable object to where the stream stopped.
    void hand_back();
    // What Python raised in a read of the object or a signal's handler.
    void throw_what_python_raised()
    {
        if (guard_)
            guard_->throw_what_python_raised();
    }

private:
    void open_path(py::handle path);
    void open_object(py::handle file);
    void guard_unless_regular();

    py::object file_;
    py::object name_;
    bool seekable_ = false;
    zel::File stream_;
    std::unique_ptr<GuardedStream> guard_;
    std::uintmax_t bytes_left_ = UINTMAX_MAX;
};

// What read_stream(stream, bytes_left) gives for source.
template <typename ReadStream>
auto read_source(py::handle source, ReadStream read_stream)
{
    Source from{source};
    auto read = [&] {
        return naming_the_file(from.name(), [&] {
            try {
                py::gil_scoped_release unlocked;
                return read_stream(from.get(), from.bytes_left());
            } catch (const std::system_error &) {
                from.throw_what_python_raised();
                throw;
            }
        });
    };
    try {
        auto result = read();
        from.throw_what_python_raised();
        from.hand_back();
        return result;
    } catch (...) {
        from.hand_back();
        throw;
    }
}

// Writes the computers to a path (made or emptied) or to a file object's
// write method.
void write_to(const zel::ComputerView &computers, py::handle target);

} // namespace zelpy
