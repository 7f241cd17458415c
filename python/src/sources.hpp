// Where a list is read from and written to: a path (str, bytes or
// os.PathLike) or a binary file object with a descriptor, read from its
// position, the GIL released while the library reads.
#pragma once

#include "errors.hpp"

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zelpy {

namespace py = pybind11;

struct Closer {
    void operator()(std::FILE *stream) const noexcept { std::fclose(stream); }
};
using File = std::unique_ptr<std::FILE, Closer>;

bool is_path(py::handle source);
std::filesystem::path path_of(py::handle source);

// A binary file object's descriptor as a C stream of its own, at the
// object's position. A seekable object's read-ahead buffer is dropped
// first and the object is left where the library stopped; an object that
// cannot seek must be unbuffered (a buffer's bytes would be lost).
class FileStream {
public:
    explicit FileStream(py::handle file);
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;
    ~FileStream() = default;

    std::FILE *get() const noexcept { return stream_.get(); }
    // The most the stream yields: the rest of a regular file, else no bound.
    std::uintmax_t bytes_left() const noexcept { return bytes_left_; }
    const py::object &name() const noexcept { return name_; }
    // Moves the object to where the stream stopped.
    void hand_back();

private:
    py::object file_;
    py::object name_;
    bool seekable_ = false;
    File stream_;
    std::uintmax_t bytes_left_ = UINTMAX_MAX;
};

// What read_path(path) or read_stream(stream, bytes_left) gives for source.
template <typename ReadPath, typename ReadStream>
auto read_source(py::handle source, ReadPath read_path, ReadStream read_stream)
{
    if (is_path(source)) {
        const std::filesystem::path path = path_of(source);
        return naming_the_file(source, [&] {
            py::gil_scoped_release unlocked;
            return read_path(path);
        });
    }
    FileStream stream{source};
    auto read = [&] {
        return naming_the_file(stream.name(), [&] {
            py::gil_scoped_release unlocked;
            return read_stream(stream.get(), stream.bytes_left());
        });
    };
    try {
        auto result = read();
        stream.hand_back();
        return result;
    } catch (...) {
        stream.hand_back();
        throw;
    }
}

// The list file's bytes for the computers (ComputerView::write's lines).
std::string file_bytes(const zel::ComputerView &computers);

// Writes the computers to a path (made or emptied) or to a file object's
// write method.
void write_to(const zel::ComputerView &computers, py::handle target);

} // namespace zelpy
