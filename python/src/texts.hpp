// The list's texts in Python: str decoded as UTF-8 with surrogateescape
// (lossless for any bytes) and bytes, both accepted as arguments.
#pragma once

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace zelpy {

namespace py = pybind11;

// What a text argument is for: a lookup refuses what no read text holds
// (NUL, LF); an edit's texts go to ComputerList::add, whose rule
// (check_computer) refuses what a list file cannot hold.
enum class TextUse { lookup, edit };

// The bytes of a str or bytes argument; TypeError for anything else,
// ValueError for a byte its use refuses.
std::string text_argument(py::handle text, TextUse use, const char *what);

// A str of the bytes, decoded as UTF-8 with surrogateescape.
py::object decoded(std::string_view bytes);

// The Python class Computer, a (ip, name) named tuple, which each computer
// handed out is an instance of.
void set_computer_type(py::handle type);
py::object computer(const zel::Computer &computer);

} // namespace zelpy
