// The zelcomputeritem extension: ZelComputerItem.hpp's lists and flat
// images as Python objects.
#include "errors.hpp"
#include "sources.hpp"
#include "texts.hpp"
#include "views.hpp"

#include "ZelComputerItem.hpp"
#include "ZelComputerItemVersion.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace py = pybind11;

namespace {

using zelpy::TextUse;
using zelpy::text_argument;

// A bytes-like object's bytes, held (a bytearray cannot be resized
// meanwhile) while the library reads them without the GIL.
class HeldBytes {
public:
    explicit HeldBytes(py::handle data)
    {
        if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;
    ~HeldBytes() { PyBuffer_Release(&view_); }

    void *data() const noexcept { return view_.buf; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

zel::ComputerList read_list_bytes(py::handle data)
{
    const HeldBytes bytes{data};
    if (bytes.size() == 0)
        return zel::ComputerList{};
    py::gil_scoped_release unlocked;
    const zel::File stream{fmemopen(bytes.data(), bytes.size(), "rb")};
    if (!stream)
        throw std::system_error(errno, std::generic_category(), "read_bytes");
    return zel::ComputerList::read(stream.get());
}

zel::ComputerList read_list(py::handle source)
{
    return zelpy::read_source(
        source, [](std::FILE *stream, std::uintmax_t) { return zel::ComputerList::read(stream); });
}

std::unique_ptr<zel::FlatImage> read_image(py::handle source)
{
    return zelpy::read_source(source, [](std::FILE *stream, std::uintmax_t bytes_left) {
        return std::make_unique<zel::FlatImage>(zel::flat_image(stream, bytes_left));
    });
}

constexpr const char *kList = "ComputerList";
constexpr const char *kImage = "FlatImage";

zel::ComputerList &list_of(py::handle self)
{
    return zelpy::owner_of<zel::ComputerList>(self, kList);
}

void bind_computer_list(py::module_ &m)
{
    py::class_<zel::ComputerList> cls(m, kList,
        "ComputerList()\n--\n\n"
        "A list of computers read from a list file, or made empty and filled with add.\n\n"
        "A sequence of Computer tuples, (ip, name), in file or insertion order\n"
        "(collections.abc.Sequence): len, indexes (negative ones from the end),\n"
        "slices, iteration, `in`, index and count; == compares the computers, and a\n"
        "list, which changes, has no hash. It owns its computers; the Computer\n"
        "tuples handed out are copies, unchanged by later edits. copy.copy,\n"
        "copy.deepcopy and pickle give a list of the same computers.");
    cls.def(py::init<>(), "__init__(self, /)\n--\n\nComputerList(): an empty list, ready for add.");
    zelpy::add_view_methods<zel::ComputerList>(cls, kList);
    cls.def("add",
            [](py::handle self, py::handle ip, py::handle name) {
                zel::ComputerList &list = list_of(self);
                const std::string ip_bytes = text_argument(ip, TextUse::edit, "add");
                const std::string name_bytes = text_argument(name, TextUse::edit, "add");
                list.add(name_bytes, ip_bytes);
            },
            py::arg("ip"), py::arg("name"),
            "add(self, ip, name)\n--\n\n"
            "Appends a computer, or renames the first one whose IP address is ip (the\n"
            "list is keyed by IP address, as ZelAddComputerItem). ip and name are str or\n"
            "bytes. ValueError naming the reason, the list unchanged, for what a list\n"
            "file cannot hold as given (the C++ header's check_computer): an empty text,\n"
            "a NUL, CR, LF or TAB in either, a line (ip, TAB, name, LF) over\n"
            "MAX_LINE_BYTES, or a new computer for a list of MAX_LIST_ITEMS; MemoryError,\n"
            "the list unchanged, when memory runs out.")
        .def("remove",
             [](py::handle self, py::handle ip_or_name) {
                 zel::ComputerList &list = list_of(self);
                 return list.remove(text_argument(ip_or_name, TextUse::lookup, "remove"));
             },
             py::arg("ip_or_name"),
             "remove(self, ip_or_name)\n--\n\n"
             "Removes the first computer that find(ip_or_name) finds (an IP address, or\n"
             "a name in any case of A to Z, as ZelRemoveComputerItem2); True if one went.")
        .def("remove_ip",
             [](py::handle self, py::handle ip) {
                 zel::ComputerList &list = list_of(self);
                 return list.remove_ip(text_argument(ip, TextUse::lookup, "remove_ip"));
             },
             py::arg("ip"),
             "remove_ip(self, ip)\n--\n\n"
             "Removes the first computer whose IP address is ip; True if one went.")
        .def("write",
             [](py::handle self, py::handle target) { zelpy::write_to(list_of(self).view(), target); },
             py::arg("path_or_file"),
             "write(self, path_or_file)\n--\n\n"
             "Writes the list as its file holds it: each computer's IP address, a TAB,\n"
             "its name and an LF. A path (str, bytes, os.PathLike) is made or emptied\n"
             "first (ValueError, nothing touched, for a NUL in it); any other object gets\n"
             "the bytes through its write method (a binary file, io.BytesIO). OSError,\n"
             "with errno and filename, when it cannot be.")
        .def("__bytes__",
             [](py::handle self) { return py::bytes(zelpy::file_bytes(list_of(self).view())); },
             "__bytes__(self, /)\n--\n\nbytes(self): the bytes write writes.")
        .def("__eq__",
             [](py::handle self, py::handle other) -> py::object {
                 const zel::ComputerView mine = list_of(self).view();
                 if (!py::isinstance<zel::ComputerList>(other))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 const zel::ComputerView theirs = list_of(other).view();
                 return py::bool_(mine.size() == theirs.size() &&
                                  std::equal(mine.begin(), mine.end(), theirs.begin()));
             },
             "__eq__(self, other, /)\n--\n\n"
             "self == other: another ComputerList with the same computers, byte for byte,\n"
             "in the same order.");
    // The state that copy and pickle keep is a list file's bytes, read back
    // by read_bytes. Each name is followed by a TAB, a further field the
    // reader ignores: a read list's name may end in a CR that a field after
    // it kept, and before the line's LF it would be taken for the line end.
    // pybind11's pickling makes __setstate__ initialize an instance from
    // __new__, as a constructor; __getstate__ is then bound again with its
    // docstring.
    const auto state_of = [](py::handle self) {
        std::string state;
        for (const zel::Computer &each : list_of(self).view()) {
            state += each.ip;
            state += '\t';
            state += each.name;
            state += "\t\n";
        }
        return py::bytes(state);
    };
    cls.def(py::pickle(state_of, [](const py::bytes &state) { return read_list_bytes(state); }),
            "__setstate__(self, state, /)\n--\n\n"
            "For copy and pickle: the computers of state, a list file's bytes, as read_bytes\n"
            "reads them.");
    cls.attr("__getstate__") = py::cpp_function(state_of, py::name("__getstate__"), py::is_method(cls),
        "__getstate__(self, /)\n--\n\nFor copy and pickle: the list's file bytes, each name followed by a TAB,\n"
        "so that a name's own last bytes are never taken for its line's end.");
    // Every protocol through __new__ and __setstate__: pickle's protocols 0
    // and 1 would otherwise make the instance through object.__new__,
    // which a pybind11 class cannot take.
    cls.def("__reduce__",
            [state_of](py::handle self) {
                return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                                      py::make_tuple(py::type::handle_of(self)), state_of(self));
            },
            "__reduce__(self, /)\n--\n\n"
            "For copy and pickle: the class's __new__, then __setstate__ with __getstate__'s bytes.");
    cls.attr("__hash__") = py::none();
}

void bind_flat_image(py::module_ &m)
{
    py::class_<zel::FlatImage> cls(m, kImage, py::buffer_protocol(),
        "A list file laid out as one flat image (ZelText2BinComputerList) in a buffer\n"
        "of its own, which it owns: the same read-only sequence of Computer tuples\n"
        "as a ComputerList (len, indexes, slices, iteration, `in`, index, count,\n"
        "find, find_ip), and, through the buffer protocol, the image's raw bytes as\n"
        "the C records lay them out for this build's pointers (memoryview(image),\n"
        "read-only). Made by flat_image only.");
    zelpy::add_view_methods<zel::FlatImage>(cls, kImage);
    cls.def_buffer([](const zel::FlatImage &image) {
        return py::buffer_info(const_cast<std::byte *>(image.data()), 1,
                               py::format_descriptor<unsigned char>::format(), 1,
                               {static_cast<py::ssize_t>(image.size())}, {py::ssize_t{1}}, true);
    });
    zelpy::guard_buffer(cls, typeid(zel::FlatImage), kImage);
    cls.def("view",
            [](py::handle self) {
                zelpy::owner_of<zel::FlatImage>(self, kImage);
                return py::memoryview(py::reinterpret_borrow<py::object>(self));
            },
            "view(self)\n--\n\n"
            "memoryview(self): the image's bytes, read-only, under a name type checkers\n"
            "know (their stubs of memoryview take only the standard library's buffers).");
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    // The docstrings carry their own signature lines, in Python's terms.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The compiled part of zelcomputeritem; import zelcomputeritem instead.";
    zelpy::register_error_translation();
    py::object computer = py::module_::import("zelcomputeritem._computer").attr("Computer");
    zelpy::set_computer_type(computer);
    m.attr("Computer") = computer;

    bind_computer_list(m);
    bind_flat_image(m);

    m.def("read", &read_list, py::arg("path_or_file"),
          "read(path_or_file)\n--\n\n"
          "Reads a list file: a path (str, bytes, os.PathLike; ValueError for a NUL in\n"
          "it), or a binary file object, read from its position: through its\n"
          "descriptor where one serves, else through its own read() (io.BytesIO, a\n"
          "buffered pipe such as sys.stdin.buffer). A seekable object is left just past\n"
          "the last line read (its read-ahead buffer dropped); one that cannot seek is\n"
          "left where its last read ended, which may be past that line. Reads to the\n"
          "end, or up to MAX_LIST_ITEMS computers. The GIL is released while the\n"
          "library reads.\n\n"
          "What is not a regular file (a pipe, a device, an object's read()) may never\n"
          "end: of one, no more is read than MAX_FILE_BYTES, the largest file a list\n"
          "keeps whole, and a source that holds more fails with OSError EFBIG; a\n"
          "signal that stops a wait for its bytes runs its Python handler, so Ctrl-C's\n"
          "KeyboardInterrupt ends the read.\n\n"
          "OSError (errno, filename) for a file that cannot be opened or read, a\n"
          "folder or a write-only file object; MemoryError when memory runs out,\n"
          "with nothing kept. TypeError for a text file object.");
    m.def("read_bytes", &read_list_bytes, py::arg("data"),
          "read_bytes(data)\n--\n\n"
          "Reads the list file's bytes from a bytes-like object (bytes, bytearray,\n"
          "memoryview), as read reads a file.");
    m.def("flat_image", &read_image, py::arg("path_or_file"),
          "flat_image(path_or_file)\n--\n\n"
          "Lays a list file out as one flat image in a buffer the FlatImage owns,\n"
          "sized by flat_image_bound from the file's length (the largest bound for a\n"
          "pipe). The same sources, position rules and errors as read; BufferError\n"
          "if the file grew past the bound while it was read.");
    m.def("flat_image_bound",
          [](std::uintmax_t file_size) { return zel::flat_image_bound(file_size); },
          py::arg("file_size"),
          "flat_image_bound(file_size)\n--\n\n"
          "A buffer size with which ZelText2BinComputerList always succeeds on a\n"
          "stream of at most file_size bytes (ZEL_FLAT_IMAGE_BOUND), for this build's\n"
          "pointers.");
    m.attr("MAX_LIST_ITEMS") = ZEL_MAX_LIST_ITEMS;
    m.attr("MAX_LINE_BYTES") = ZEL_MAX_LINE_BYTES;
    m.attr("MAX_FILE_BYTES") = zel::max_list_file_bytes;
    m.attr("__version__") = ZEL_COMPUTERITEM_VERSION_STRING;
}
