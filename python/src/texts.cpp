#include "texts.hpp"

#include <string_view>

namespace zelpy {

std::string text_argument(py::handle text, TextUse use, const char *what)
{
    std::string bytes;
    if (PyUnicode_Check(text.ptr())) {
        const py::object encoded = py::reinterpret_steal<py::object>(
            PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
        if (!encoded)
            throw py::error_already_set();
        bytes = encoded.cast<std::string>();
    } else if (PyBytes_Check(text.ptr())) {
        bytes = text.cast<std::string>();
    } else {
        throw py::type_error(std::string(what) + ": a text is str or bytes, not " +
                             py::str(py::type::handle_of(text).attr("__name__")).cast<std::string>());
    }
    // An edit's texts are the library's rule to judge (check_computer).
    if (use == TextUse::lookup && bytes.find_first_of(std::string_view{"\0\n", 2}) != std::string::npos)
        throw py::value_error(std::string(what) + ": a text holds no NUL or LF");
    return bytes;
}

py::object decoded(std::string_view bytes)
{
    PyObject *text =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
    if (text == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

namespace {

// Borrowed from the module's reference to it, which lives as long.
PyTypeObject *computer_type = nullptr;

} // namespace

void set_computer_type(py::handle type)
{
    if (!PyType_Check(type.ptr()) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(type.ptr()),
                                                      &PyTuple_Type))
        throw py::type_error("the computer type is a tuple subclass");
    computer_type = reinterpret_cast<PyTypeObject *>(type.ptr());
}

py::object computer(const zel::Computer &computer)
{
    py::object ip = decoded(computer.ip);
    py::object name = decoded(computer.name);
    // As tuple.__new__ makes an instance of a subclass, without the call
    // through the class's Python __new__, which would cost more than the
    // rest of a read's item.
    PyObject *made = computer_type->tp_alloc(computer_type, 2);
    if (made == nullptr)
        throw py::error_already_set();
    PyTuple_SET_ITEM(made, 0, ip.release().ptr());
    PyTuple_SET_ITEM(made, 1, name.release().ptr());
    // Two strs make no cycle: the collector need not walk it, as it stops
    // walking plain tuples of such.
    PyObject_GC_UnTrack(made);
    return py::reinterpret_steal<py::object>(made);
}

} // namespace zelpy
