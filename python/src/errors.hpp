// The library's failures as Python's exceptions: its last-error codes as
// MemoryError (8), ValueError (87) and BufferError (122); errno's as
// OSError, of the subclass Python picks for the code, naming the file.
#pragma once

#include <pybind11/pybind11.h>

#include <system_error>
#include <utility>

namespace zelpy {

namespace py = pybind11;

// Makes the module's calls raise the exceptions above for what they throw.
void register_error_translation();

[[noreturn]] void raise_os_error(int code, py::handle filename);

// Runs call, giving an OSError for a file's failure the file's name.
template <typename Call>
decltype(auto) naming_the_file(py::handle filename, Call &&call)
{
    try {
        return std::forward<Call>(call)();
    } catch (const std::system_error &failure) {
        if (failure.code().category() != std::generic_category())
            throw;
        raise_os_error(failure.code().value(), filename);
    }
}

} // namespace zelpy
