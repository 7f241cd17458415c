// The zelcomputeritem extension: ZelComputerItem.hpp's lists and flat
// images as Python objects.
#include "errors.hpp"
#include "sources.hpp"
#include "texts.hpp"
#include "views.hpp"

#include "ZelComputerItem.hpp"

#include <pybind11/pybind11.h>

#include <cstdio>
#include <filesystem>
#include <memory>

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
    const zelpy::File stream{fmemopen(bytes.data(), bytes.size(), "rb")};
    if (!stream)
        throw std::system_error(errno, std::generic_category(), "read_bytes");
    return zel::ComputerList::read(stream.get());
}

zel::ComputerList read_list(py::handle source)
{
    return zelpy::read_source(
        source, [](const std::filesystem::path &path) { return zel::ComputerList::read(path); },
        [](std::FILE *stream, std::uintmax_t) { return zel::ComputerList::read(stream); });
}

std::unique_ptr<zel::FlatImage> read_image(py::handle source)
{
    return zelpy::read_source(
        source,
        [](const std::filesystem::path &path) {
            return std::make_unique<zel::FlatImage>(zel::flat_image(path));
        },
        [](std::FILE *stream, std::uintmax_t bytes_left) {
            return std::make_unique<zel::FlatImage>(zel::flat_image(stream, bytes_left));
        });
}

void bind_computer_list(py::module_ &m)
{
    py::class_<zel::ComputerList> cls(m, "ComputerList",
        "A list of computers read from a list file, or made empty and filled with add.\n\n"
        "A sequence of Computer tuples, (ip, name), in file or insertion order: len,\n"
        "indexes (negative ones from the end), slices, iteration and `in`. It owns\n"
        "its computers; the Computer tuples handed out are copies, unchanged by\n"
        "later edits.");
    cls.def(py::init<>(), "ComputerList(): an empty list, ready for add.");
    zelpy::add_view_methods<zel::ComputerList>(cls, "ComputerList");
    cls.def("add",
            [](zel::ComputerList &list, py::handle ip, py::handle name) {
                const std::string ip_bytes = text_argument(ip, TextUse::edit, "add");
                const std::string name_bytes = text_argument(name, TextUse::edit, "add");
                list.add(name_bytes, ip_bytes);
            },
            py::arg("ip"), py::arg("name"),
            "add(ip, name) -> None\n\n"
            "Appends a computer, or renames the first one whose IP address is ip (the\n"
            "list is keyed by IP address, as ZelAddComputerItem). ip and name are str or\n"
            "bytes; ValueError if either holds a NUL, a CR or an LF, which a list file\n"
            "cannot hold as given; MemoryError, the list unchanged, when memory runs out.")
        .def("remove",
             [](zel::ComputerList &list, py::handle ip_or_name) {
                 return list.remove(text_argument(ip_or_name, TextUse::lookup, "remove"));
             },
             py::arg("ip_or_name"),
             "remove(ip_or_name) -> bool\n\n"
             "Removes the first computer that find(ip_or_name) finds (an IP address, or\n"
             "a name in any case of A to Z, as ZelRemoveComputerItem2); True if one went.")
        .def("remove_ip",
             [](zel::ComputerList &list, py::handle ip) {
                 return list.remove_ip(text_argument(ip, TextUse::lookup, "remove_ip"));
             },
             py::arg("ip"),
             "remove_ip(ip) -> bool\n\n"
             "Removes the first computer whose IP address is ip; True if one went.")
        .def("write",
             [](const zel::ComputerList &list, py::handle target) {
                 zelpy::write_to(list.view(), target);
             },
             py::arg("path_or_file"),
             "write(path_or_file) -> None\n\n"
             "Writes the list as its file holds it: each computer's IP address, a TAB,\n"
             "its name and an LF. A path (str, bytes, os.PathLike) is replaced as the\n"
             "zelcomputers tool replaces a list: a new file in the same folder, with the\n"
             "old one's owner, mode, ACL and extended attributes, flushed, synced and\n"
             "renamed over it, after waiting up to 10 s for another edit's lock; on any\n"
             "failure the old file is as it was and no new file is left. A missing file\n"
             "is made; a FIFO or device is written to as it is. A file with several hard\n"
             "links, a read-only one or a link to nothing is refused. Any other object\n"
             "gets the bytes through its write method (a binary\n"
             "file, io.BytesIO), called again with the rest while it takes fewer than it\n"
             "is given. OSError, with errno and filename, when it cannot be, and when\n"
             "the object's write takes none.")
        .def("__bytes__",
             [](const zel::ComputerList &list) { return py::bytes(zelpy::file_bytes(list.view())); },
             "bytes(self): the bytes write writes.");
}

void bind_flat_image(py::module_ &m)
{
    py::class_<zel::FlatImage> cls(m, "FlatImage", py::buffer_protocol(),
        "A list file laid out as one flat image (ZelText2BinComputerList) in a buffer\n"
        "of its own, which it owns: the same read-only sequence of Computer tuples\n"
        "as a ComputerList (len, indexes, slices, iteration, `in`, find, find_ip),\n"
        "and, through the buffer protocol, the image's raw bytes as the C records\n"
        "lay them out for this build's pointers (memoryview(image), read-only).");
    zelpy::add_view_methods<zel::FlatImage>(cls, "FlatImage");
    cls.def_buffer([](const zel::FlatImage &image) {
        return py::buffer_info(const_cast<std::byte *>(image.data()), 1,
                               py::format_descriptor<unsigned char>::format(), 1,
                               {static_cast<py::ssize_t>(image.size())}, {py::ssize_t{1}}, true);
    });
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
          "read(path_or_file) -> ComputerList\n\n"
          "Reads a list file: a path (str, bytes, os.PathLike), or a binary file object\n"
          "with a descriptor, read from its position. A seekable file object's\n"
          "read-ahead buffer is dropped and the object is left just past the last\n"
          "line read; one that cannot seek (a pipe) must be unbuffered (open it with\n"
          "buffering=0), else io.UnsupportedOperation. Reads to the end, or up to\n"
          "MAX_LIST_ITEMS computers. The GIL is released while the library reads.\n\n"
          "OSError (errno, filename) for a file that cannot be opened or read, a\n"
          "folder or a write-only file object; MemoryError when memory runs out,\n"
          "with nothing kept. TypeError for a text file object.");
    m.def("read_bytes", &read_list_bytes, py::arg("data"),
          "read_bytes(data) -> ComputerList\n\n"
          "Reads the list file's bytes from a bytes-like object (bytes, bytearray,\n"
          "memoryview), as read reads a file.");
    m.def("flat_image", &read_image, py::arg("path_or_file"),
          "flat_image(path_or_file) -> FlatImage\n\n"
          "Lays a list file out as one flat image in a buffer the FlatImage owns,\n"
          "sized by flat_image_bound from the file's length (the largest bound for a\n"
          "pipe). The same sources, position rules and errors as read; BufferError\n"
          "if the file grew past the bound while it was read.");
    m.def("flat_image_bound",
          [](std::uintmax_t file_size) { return zel::flat_image_bound(file_size); },
          py::arg("file_size"),
          "flat_image_bound(file_size) -> int\n\n"
          "A buffer size with which ZelText2BinComputerList always succeeds on a\n"
          "stream of at most file_size bytes (ZEL_FLAT_IMAGE_BOUND), for this build's\n"
          "pointers.");
    m.attr("MAX_LIST_ITEMS") = ZEL_MAX_LIST_ITEMS;
    m.attr("MAX_LINE_BYTES") = ZEL_MAX_LINE_BYTES;
}
