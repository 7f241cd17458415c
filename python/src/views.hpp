// What a ComputerList and a FlatImage both offer: a read-only sequence of
// Computer tuples over the object's view(), with the library's lookups.
#pragma once

#include "texts.hpp"

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <typeinfo>

namespace zelpy {

namespace py = pybind11;

// The C++ object of self, an instance of Owner's class. TypeError for
// another object, and for an instance that __new__ made without __init__,
// which holds none (pybind11 would hand out uninitialized memory).
void require_made(py::handle self, const std::type_info &owner, const char *kind);

template <typename Owner>
Owner &owner_of(py::handle self, const char *kind)
{
    require_made(self, typeid(Owner), kind);
    return self.cast<Owner &>();
}

// Every computer, as a new list: iterating it stays valid whatever the
// owner does meanwhile.
py::list computers_of(const zel::ComputerView &view);
// self[index] for an int-like index (IndexError when it fits no index, as
// for list), or a slice's list.
py::object item_of(const zel::ComputerView &view, py::handle index);
bool holds(const zel::ComputerView &view, py::handle item);
py::ssize_t index_of(const zel::ComputerView &view, py::handle item, py::handle start,
                     py::handle stop);
py::ssize_t count_of(const zel::ComputerView &view, py::handle item);
py::object found(const zel::ComputerView &view, std::optional<std::size_t> at);
std::string repr_of(const char *kind, const zel::ComputerView &view);

// Makes the buffer protocol refuse an instance that holds no C++ object.
void guard_buffer(py::handle type, const std::type_info &owner, const char *kind);

template <typename Owner, typename Class>
void add_view_methods(Class &cls, const char *kind)
{
    const auto view = [kind](py::handle self) { return owner_of<Owner>(self, kind).view(); };
    cls.def("__len__", [view](py::handle self) { return view(self).size(); },
            "__len__(self, /)\n--\n\nlen(self): the number of computers.")
        .def("__getitem__",
             [view](py::handle self, py::handle index) { return item_of(view(self), index); },
             "__getitem__(self, index, /)\n--\n\n"
             "self[index]: the computer at index (negative: from the end); IndexError past either\n"
             "end. self[slice]: a list of the computers in the slice.")
        .def("__iter__", [view](py::handle self) { return py::iter(computers_of(view(self))); },
             "__iter__(self, /)\n--\n\n"
             "iter(self): the computers in list order, as they were when iteration began.")
        .def("__contains__",
             [view](py::handle self, py::handle item) { return holds(view(self), item); },
             "__contains__(self, item, /)\n--\n\n"
             "item in self: for a text (str or bytes), whether find(item) finds a computer\n"
             "(False for a text find refuses); for an (ip, name) pair, a Computer among them,\n"
             "whether a computer has both texts, byte for byte.")
        .def("index",
             [view](py::handle self, py::handle item, py::handle start, py::handle stop) {
                 return index_of(view(self), item, start, stop);
             },
             py::arg("value"), py::arg("start") = 0, py::arg("stop") = PY_SSIZE_T_MAX,
             "index(self, value, start=0, stop=sys.maxsize)\n--\n\n"
             "The first index from start up to stop of a computer equal to value, an (ip, name)\n"
             "pair of str or bytes compared byte for byte; ValueError when there is none.")
        .def("count",
             [view](py::handle self, py::handle item) { return count_of(view(self), item); },
             py::arg("value"),
             "count(self, value)\n--\n\n"
             "The number of computers equal to value, as index compares them.")
        .def("find",
             [view](py::handle self, py::handle ip_or_name) {
                 const zel::ComputerView computers = view(self);
                 const std::string text = text_argument(ip_or_name, TextUse::lookup, "find");
                 return found(computers, computers.find(text));
             },
             py::arg("ip_or_name"),
             "find(self, ip_or_name)\n--\n\n"
             "The first computer whose IP address is ip_or_name byte for byte, or whose\n"
             "name is ip_or_name when A to Z are taken as a to z (no other letters are\n"
             "folded, in any locale); None when there is none. ip_or_name is a str or\n"
             "bytes; ValueError if it holds a NUL or an LF, which no computer's texts do.")
        .def("find_ip",
             [view](py::handle self, py::handle ip) {
                 const zel::ComputerView computers = view(self);
                 const std::string text = text_argument(ip, TextUse::lookup, "find_ip");
                 return found(computers, computers.find_ip(text));
             },
             py::arg("ip"),
             "find_ip(self, ip)\n--\n\n"
             "The first computer whose IP address is ip, byte for byte; None when there\n"
             "is none. ip is a str or bytes; ValueError as for find.")
        .def("__repr__",
             [view, kind](py::handle self) { return repr_of(kind, view(self)); },
             "__repr__(self, /)\n--\n\nrepr(self): the kind and the number of computers.");
    cls.attr("__module__") = "zelcomputeritem";
}

} // namespace zelpy
