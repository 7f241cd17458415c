/*
 * Turns C++ failures into Python exceptions by two routes. raise_os_error sets an OSError itself
 * and throws, while the registered translator catches a std::system_error that leaves a binding
 * and has translate pick the exception type from its category and code.
 */
#include "errors.hpp"

#include "ZelComputerItem.hpp"

#include <cerrno>
#include <exception>

namespace zelpy {

void raise_os_error(int code, py::handle filename)
{
    // Python's OSError(errno, strerror, filename) picks the subclass
    // (FileNotFoundError, IsADirectoryError, ...) from the code.
    errno = code;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError,
                                         filename ? filename.ptr() : nullptr);
    throw py::error_already_set();
}

namespace {

void translate(const std::system_error &failure)
{
    const std::error_code code = failure.code();
    if (code.category() == std::generic_category()) {
        errno = code.value();
        PyErr_SetFromErrno(PyExc_OSError);
        return;
    }
    if (code == std::errc::not_enough_memory)
        PyErr_SetString(PyExc_MemoryError, failure.what());
    else if (code == std::errc::invalid_argument)
        PyErr_SetString(PyExc_ValueError, failure.what());
    else if (code == std::errc::no_buffer_space)
        PyErr_SetString(PyExc_BufferError, failure.what());
    else
        PyErr_SetString(PyExc_RuntimeError, failure.what());
}

} // namespace

void register_error_translation()
{
    // Rethrowing is how the held exception's type is found. One that is not a std::system_error
    // leaves the lambda again, and pybind11 offers it to the next translator.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const std::system_error &failure) {
            translate(failure);
        }
    });
}

} // namespace zelpy
