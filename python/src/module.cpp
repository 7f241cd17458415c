// The zelcomputeritem extension: ZelComputerItem.hpp's lists and flat
// images as Python objects.
#include "errors.hpp"
#include "report.hpp"
#include "sources.hpp"
#include "texts.hpp"
#include "views.hpp"

#include "ZelComputerItem.hpp"
#include "list_survey.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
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

// What a read made, and the bytes it read to make it.
template <typename Made>
struct Read {
    Made made;
    std::string taken;
};

// Reads stream through a recording of it, so that what the library took is
// known; a stream that can seek is left where the library stopped.
template <typename ReadStream>
auto read_recorded(std::FILE *stream, ReadStream read_stream)
{
    zelpy::RecordingStream recording{stream};
    auto made = read_stream(recording.get());
    std::string taken(recording.taken());
    recording.hand_back();
    return Read<decltype(made)>{std::move(made), std::move(taken)};
}

// A source's bytes, up to the bound zelcomputers reads, for check.
std::string all_bytes(std::FILE *stream)
{
    std::string bytes;
    char block[65536];
    while (bytes.size() <= zel::survey::max_input_bytes) {
        const std::size_t got = std::fread(block, 1, sizeof block, stream);
        if (got == 0)
            break;
        bytes.append(block, got);
    }
    if (std::ferror(stream))
        throw std::system_error(errno, std::generic_category(), "check");
    zel::survey::cut_to_bound(bytes);
    return bytes;
}

// The list of data's bytes: fmemopen reads them in place.
template <typename ReadStream>
auto read_bytes_with(py::handle data, bool strict, ReadStream read_stream)
{
    const HeldBytes bytes{data};
    auto read = [&] {
        py::gil_scoped_release unlocked;
        const zelpy::File stream{fmemopen(bytes.size() == 0 ? const_cast<char *>("") : bytes.data(),
                                          std::max<std::size_t>(bytes.size(), 1), "rb")};
        if (!stream)
            throw std::system_error(errno, std::generic_category(), "read_bytes");
        if (bytes.size() == 0)
            std::fgetc(stream.get()); // at its end
        return read_recorded(stream.get(), read_stream);
    }();
    zelpy::report_losses(read.taken, strict);
    return std::move(read.made);
}

zel::ComputerList read_list_bytes(py::handle data, bool strict)
{
    return read_bytes_with(data, strict,
                           [](std::FILE *stream) { return zel::ComputerList::read(stream); });
}

template <typename ReadStream>
auto read_with(py::handle source, bool strict, ReadStream read_stream)
{
    auto read = zelpy::read_source(
        source,
        [&](const std::filesystem::path &path) {
            const zel::detail::File stream = zel::detail::open_binary(path);
            std::error_code no_length;
            std::uintmax_t length = std::filesystem::file_size(path, no_length);
            if (no_length)
                length = UINTMAX_MAX;
            return read_recorded(stream.get(), [&](std::FILE *recorded) {
                return read_stream(recorded, length);
            });
        },
        [&](std::FILE *stream, std::uintmax_t bytes_left) {
            return read_recorded(stream, [&](std::FILE *recorded) {
                return read_stream(recorded, bytes_left);
            });
        });
    zelpy::report_losses(read.taken, strict);
    return std::move(read.made);
}

zel::ComputerList read_list(py::handle source, bool strict)
{
    return read_with(source, strict, [](std::FILE *stream, std::uintmax_t) {
        return zel::ComputerList::read(stream);
    });
}

std::unique_ptr<zel::FlatImage> read_image(py::handle source, bool strict)
{
    return read_with(source, strict, [](std::FILE *stream, std::uintmax_t bytes_left) {
        return std::make_unique<zel::FlatImage>(zel::flat_image(stream, bytes_left));
    });
}

py::list check(py::handle source)
{
    if (PyObject_CheckBuffer(source.ptr())) {
        const HeldBytes bytes{source};
        return zelpy::findings_of(
            std::string_view(static_cast<const char *>(bytes.data()), bytes.size()));
    }
    const std::string bytes = zelpy::read_source(
        source,
        [](const std::filesystem::path &path) {
            const zel::detail::File stream = zel::detail::open_binary(path);
            return all_bytes(stream.get());
        },
        [](std::FILE *stream, std::uintmax_t) { return all_bytes(stream); });
    return zelpy::findings_of(bytes);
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
             "its name and an LF. A path (str, bytes, os.PathLike) is made or emptied\n"
             "first; any other object gets the bytes through its write method (a binary\n"
             "file, io.BytesIO). OSError, with errno and filename, when it cannot be.")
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

    m.def("read", &read_list, py::arg("path_or_file"), py::arg("strict") = false,
          "read(path_or_file, strict=False) -> ComputerList\n\n"
          "Reads a list file: a path (str, bytes, os.PathLike), or a binary file object\n"
          "with a descriptor, read from its position. A seekable file object's\n"
          "read-ahead buffer is dropped and the object is left just past the last\n"
          "line read; one that cannot seek (a pipe) must be unbuffered (open it with\n"
          "buffering=0), else io.UnsupportedOperation. Reads to the end, or up to\n"
          "MAX_LIST_ITEMS computers. The GIL is released while the library reads.\n\n"
          "OSError (errno, filename) for a file that cannot be opened or read, a\n"
          "folder or a write-only file object; MemoryError when memory runs out,\n"
          "with nothing kept. TypeError for a text file object.\n\n"
          "Lines the list does not keep as written (longer than MAX_LINE_BYTES, past\n"
          "the MAX_LIST_ITEMS-th computer, holding a NUL), among those read: with\n"
          "strict=True, ListError naming the first, and no list; else one\n"
          "ListWarning naming the first and how many, and the list the library read.");
    m.def("read_bytes", &read_list_bytes, py::arg("data"), py::arg("strict") = false,
          "read_bytes(data, strict=False) -> ComputerList\n\n"
          "Reads the list file's bytes from a bytes-like object (bytes, bytearray,\n"
          "memoryview), as read reads a file, strict as read is.");
    m.def("flat_image", &read_image, py::arg("path_or_file"), py::arg("strict") = false,
          "flat_image(path_or_file, strict=False) -> FlatImage\n\n"
          "Lays a list file out as one flat image in a buffer the FlatImage owns,\n"
          "sized by flat_image_bound from the file's length (the largest bound for a\n"
          "pipe). The same sources, position rules, errors and strict as read;\n"
          "BufferError if the file grew past the bound while it was read.");
    m.def("check", &check, py::arg("path_or_file"),
          "check(path_or_file) -> list[Finding]\n\n"
          "What zelcomputers check finds in a list file, from the same code: a path,\n"
          "a binary file object (read to its end) or a bytes-like object, up to the\n"
          "bound zelcomputers reads. A Finding for each line the library skips,\n"
          "cuts, splits, shadows or drops, or keeps in a way that may mislead, in\n"
          "line order. The same errors as read.");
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
