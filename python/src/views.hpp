// What a ComputerList and a FlatImage both offer: a read-only sequence of
// Computer tuples over the object's view(), with the library's lookups.
#pragma once

#include "texts.hpp"

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <string>

namespace zelpy {

namespace py = pybind11;

// Every computer, as a new list: iterating it stays valid whatever the
// owner does meanwhile.
py::list computers_of(const zel::ComputerView &view);
// A negative index counts from the end; one still out of range after that raises IndexError.
py::object computer_at(const zel::ComputerView &view, py::ssize_t index);
// Bounds past the end are clipped, not refused: [3:9] of 5 computers gives those at 3 and 4.
py::list computers_in(const zel::ComputerView &view, const py::slice &slice);
// False, not an exception, for an item that is not a tuple of two usable texts. Case counts in the
// name here, unlike in find.
bool holds(const zel::ComputerView &view, py::handle item);
// The index must come from a search of this same view, as it is not checked again; no index gives
// None.
py::object found(const zel::ComputerView &view, std::optional<std::size_t> at);
std::string repr_of(const char *kind, const zel::ComputerView &view);

// Owner needs a const view(). The repr lambda keeps the kind pointer, not a copy, so its text must
// live as long as the class.
template <typename Owner, typename Class>
void add_view_methods(Class &cls, const char *kind)
{
    // Each method asks the owner for its view anew, so a call sees the list as it is then.
    cls.def("__len__", [](const Owner &owner) { return owner.view().size(); },
            "len(self): the number of computers.")
        .def("__getitem__",
             [](const Owner &owner, py::ssize_t index) { return computer_at(owner.view(), index); },
             "self[index]: the computer at index (negative: from the end); IndexError past either "
             "end.\nself[slice]: a list of the computers in the slice.")
        .def("__getitem__",
             [](const Owner &owner, const py::slice &slice) {
                 // pybind11 tries overloads in the order they are defined: a slice does not
                 // convert to the integer above, so it lands here.
                 return computers_in(owner.view(), slice);
             })
        .def("__iter__",
             [](const Owner &owner) { return py::iter(computers_of(owner.view())); },
             "iter(self): the computers in list order, as they were when iteration began.")
        .def("__contains__",
             [](const Owner &owner, py::handle item) { return holds(owner.view(), item); },
             "(ip, name) in self: whether a computer has both texts, byte for byte (each a str "
             "or bytes).")
        .def("find",
             [](const Owner &owner, py::handle ip_or_name) {
                 const zel::ComputerView view = owner.view();
                 // Holds the argument's bytes through the search; a wrong type or a refused byte
                 // raises before the search starts.
                 const std::string text = text_argument(ip_or_name, TextUse::lookup, "find");
                 return found(view, view.find(text));
             },
             py::arg("ip_or_name"),
             "find(ip_or_name) -> Computer | None\n\n"
             "The first computer whose IP address is ip_or_name byte for byte, or whose\n"
             "name is ip_or_name when A to Z are taken as a to z (no other letters are\n"
             "folded, in any locale); None when there is none. ip_or_name is a str or\n"
             "bytes; ValueError if it holds a NUL or an LF, which no computer's texts do.")
        .def("find_ip",
             [](const Owner &owner, py::handle ip) {
                 const zel::ComputerView view = owner.view();
                 const std::string text = text_argument(ip, TextUse::lookup, "find_ip");
                 // Names are not looked at, so a text that find would match as a name can give
                 // None here.
                 return found(view, view.find_ip(text));
             },
             py::arg("ip"),
             "find_ip(ip) -> Computer | None\n\n"
             "The first computer whose IP address is ip, byte for byte; None when there\n"
             "is none. ip is a str or bytes; ValueError as for find.")
        .def("__repr__", [kind](const Owner &owner) { return repr_of(kind, owner.view()); });
    // Replaces the module name pybind11 took from the scope the class was bound in, so that the
    // class shows the same module as its repr.
    cls.attr("__module__") = "zelcomputeritem";
}

} // namespace zelpy
