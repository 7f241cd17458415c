// The zelcomputeritem extension: ZelComputerItem.hpp's lists and flat
// images as Python objects.
#include "errors.hpp"
#include "report.hpp"
#include "sources.hpp"
#include "texts.hpp"
#include "views.hpp"

#include "ZelComputerItem.hpp"
#include "ZelComputerItemVersion.h"
#include "list_survey.hpp"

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
        // PyBUF_SIMPLE asks for one contiguous run of bytes, which is what data() and size()
        // describe. On failure Python's exception is already set and is passed on; the destructor
        // does not run for a constructor that throws, so an unfilled view is not released.
        if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    // A copy would release the same view twice.
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;
    // Releasing a buffer is a Python call, so a HeldBytes must end while the GIL is held. Its
    // users declare it outside the scope that gives the GIL up.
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
    // The bytes up to where the library stopped, without what stdio had read ahead. report_losses
    // surveys these, so lines the library did not reach are not reported.
    std::string taken;
};

// Reads stream through a recording of it, so that what the library took is
// known; a stream that can seek is left where the library stopped.
template <typename ReadStream>
auto read_recorded(std::FILE *stream, std::uintmax_t bytes_left, ReadStream read_stream)
{
    // The library reads from the recording's stream, which reads from stream and keeps a copy. If
    // read_stream throws, the recording's destructor still moves the source back over the bytes
    // read ahead.
    zelpy::RecordingStream recording{stream};
    auto made = read_stream(recording.get(), bytes_left);
    // taken() is a view into the recording's own storage, so it is copied before the recording
    // goes. If the recording gave out 4096 bytes and the library stopped after 1000, the copy has
    // 1000 bytes and hand_back seeks the source back by 3096.
    std::string taken(recording.taken());
    recording.hand_back(); // before the source is handed back to its object
    return Read<decltype(made)>{std::move(made), std::move(taken)};
}

// A source's bytes, up to the bound zelcomputers reads, for check.
std::string all_bytes(std::FILE *stream)
{
    std::string bytes;
    zel::read_bounded(bytes, [stream](char *block, std::size_t size) -> std::ptrdiff_t {
        // After a failure, a signal's among them, fread would read again.
        if (std::ferror(stream))
            return -1;
        // A read that fails midway gives the bytes it has and sets the stream's error flag. The
        // next call then returns -1 at the check above.
        return static_cast<std::ptrdiff_t>(std::fread(block, 1, size, stream));
    });
    // read_bounded's result is not looked at: the stream's error flag tells a failure from the
    // end. The generic category matters, because naming_the_file turns only its errors into an
    // OSError with the file's name.
    if (std::ferror(stream))
        throw std::system_error(errno, std::generic_category(), "check");
    // Cuts an input larger than the bound back to whole lines, so that check does not judge a line
    // broken by the bound itself.
    zel::survey::cut_to_bound(bytes);
    return bytes;
}

// data's bytes through read_stream, read in place.
template <typename ReadStream>
auto read_bytes_with(py::handle data, bool strict, ReadStream read_stream)
{
    // Declared before the lambda that releases the GIL, so that the bytes stay held through the
    // whole read and the buffer is released with the GIL taken again.
    const HeldBytes bytes{data};
    // The lambda is there for its scope: the GIL is released inside it and is back when it returns
    // or throws. report_losses, which raises and warns through Python, needs it.
    auto read = [&] {
        py::gil_scoped_release unlocked;
        const zel::File stream = zel::stream_over_bytes({static_cast<const char *>(bytes.data()), bytes.size()});
        if (!stream)
            throw std::system_error(errno, std::generic_category(), "read_bytes");
        return read_recorded(stream.get(), bytes.size(), read_stream);
    }();
    // With strict, a loss throws here and what was read is destroyed, so the caller gets either a
    // result or an exception. Without strict, a warnings filter that turns warnings into errors
    // has the same effect.
    zelpy::report_losses(read.taken, strict);
    // The move has to be written out: made is a member, not a local variable, so a plain return
    // would copy it. The auto return type makes the result a value and not a reference into read.
    return std::move(read.made);
}

zel::ComputerList read_list_bytes(py::handle data, bool strict)
{
    return read_bytes_with(data, strict, [](std::FILE *stream, std::uintmax_t) {
        return zel::ComputerList::read(stream);
    });
}

// The counterpart of read_bytes_with for paths and file objects: read_source opens or adapts the
// source and calls back with a stream and the bytes left in it. The losses are reported after
// read_source has returned, when the source is no longer in use.
template <typename ReadStream>
auto read_with(py::handle source, bool strict, ReadStream read_stream)
{
    auto read = zelpy::read_source(source, [&](std::FILE *stream, std::uintmax_t bytes_left) {
        return read_recorded(stream, bytes_left, read_stream);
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
    // Unlike the lists, an image needs bytes_left, from which its buffer is sized before the
    // reading starts. The unique_ptr lets read_recorded and read_with pass the image on by moving
    // a pointer, and hands its ownership to the Python object in the end.
    return read_with(source, strict, [](std::FILE *stream, std::uintmax_t bytes_left) {
        return std::make_unique<zel::FlatImage>(zel::flat_image(stream, bytes_left));
    });
}

py::list check(py::handle source)
{
    // Buffers are tested first, so a bytes object is taken as a list's content and not as a path,
    // unlike in read: check(b"a.txt") looks at those five characters. A str has no buffer and goes
    // on to read_source.
    if (PyObject_CheckBuffer(source.ptr())) {
        const HeldBytes bytes{source};
        // findings_of gives up the GIL while it surveys, so bytes has to stay held until it
        // returns. The findings are Python objects by then and do not point into the buffer.
        return zelpy::findings_of(
            std::string_view(static_cast<const char *>(bytes.data()), bytes.size()));
    }
    const std::string bytes = zelpy::read_source(
        source, [](std::FILE *stream, std::uintmax_t) { return all_bytes(stream); });
    return zelpy::findings_of(bytes);
}

constexpr const char *kList = "ComputerList";
constexpr const char *kImage = "FlatImage";

// The bound methods take self as a plain handle and get the C++ list through here, so the lookup
// is done in one place.
zel::ComputerList &list_of(py::handle self)
{
    return zelpy::owner_of<zel::ComputerList>(self, kList);
}

void bind_computer_list(py::module_ &m)
{
    // In the docstrings, the first line with the -- and blank line after it is the form from which
    // CPython takes a text signature, for help() and inspect. Changing that layout would leave the
    // signature in the docstring's text.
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
                // Both texts are converted to strings of their own before the list is touched, so
                // an argument that is refused leaves the list as it was.
                const std::string ip_bytes = text_argument(ip, TextUse::edit, "add");
                const std::string name_bytes = text_argument(name, TextUse::edit, "add");
                // The order turns round here: Python's add takes ip and then name, the C++ add
                // takes name first. Both are strings, so the compiler would not notice a swap.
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
             "its name and an LF. A path (str, bytes, os.PathLike; ValueError, nothing\n"
             "touched, for a NUL in it) is replaced as the zelcomputers tool replaces a\n"
             "list: a new file in the same folder, with the old one's owner, mode, ACL\n"
             "and extended attributes, flushed, synced and renamed over it, after\n"
             "waiting up to 10 s for another edit's lock (a signal handler's exception,\n"
             "KeyboardInterrupt, ends the wait); on any failure the old file is as it\n"
             "was and no new file is left. A list that holds a computer whose line the\n"
             "file would not give back as it is (a name read with a CR at its end, a\n"
             "line over MAX_LINE_BYTES) is refused with ValueError, nothing touched. A missing file is made; a FIFO or\n"
             "device is written to as it is. A file with several hard links, a\n"
             "read-only one or a link to nothing is refused. Any other object gets the\n"
             "bytes through its write method (a binary file, io.BytesIO), called again\n"
             "with the rest while it takes fewer than it is given. OSError, with errno\n"
             "and filename, when it cannot be, and when the object's write takes none\n"
             "(BlockingIOError, with characters_written, from a raw non-blocking file\n"
             "that would block).")
        .def("__bytes__",
             [](py::handle self) { return py::bytes(list_of(self).bytes()); },
             "__bytes__(self, /)\n--\n\nbytes(self): the bytes write writes.")
        .def("__eq__",
             [](py::handle self, py::handle other) -> py::object {
                 const zel::ComputerView mine = list_of(self).view();
                 // NotImplemented is returned, not raised: Python then tries the other operand's
                 // __eq__ and, if that declines too, compares by identity. So a ComputerList
                 // equals no plain tuple or list by its content.
                 if (!py::isinstance<zel::ComputerList>(other))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 const zel::ComputerView theirs = list_of(other).view();
                 // The sizes are compared first because this form of std::equal reads as many
                 // items of theirs as mine has. With 3 against 2 it would read past the end.
                 return py::bool_(mine.size() == theirs.size() &&
                                  std::equal(mine.begin(), mine.end(), theirs.begin()));
             },
             "__eq__(self, other, /)\n--\n\n"
             "self == other: another ComputerList with the same computers, byte for byte,\n"
             "in the same order.");
    // The state that copy and pickle keep is a list file's bytes, read back
    // by read_bytes: bytes(self), but that a name ending in a CR is followed
    // by a TAB, a further field the reader ignores. A read list's name may
    // end so, where a field after it kept the CR, which the line's LF alone
    // would take for the line end; its line, ended so, is no longer than
    // the one it was read from. pybind11's pickling makes __setstate__
    // initialize an instance from __new__, as a constructor; __getstate__
    // is then bound again with its docstring.
    const auto state_of = [](py::handle self) {
        std::string state;
        for (const zel::Computer &each : list_of(self).view()) {
            state += each.ip;
            state += '\t';
            state += each.name;
            // A name "pc" is written as "pc\n" and a name "pc\r" as "pc\r\t\n". The test for an
            // empty name comes first because back() needs at least one character.
            state += !each.name.empty() && each.name.back() == '\r' ? "\t\n" : "\n";
        }
        return py::bytes(state);
    };
    // Not strict, so a state with a line that the reader does not keep gives a warning and still a
    // list, where strict would make the unpickling fail.
    cls.def(py::pickle(state_of, [](const py::bytes &state) { return read_list_bytes(state, false); }),
            "__setstate__(self, state, /)\n--\n\n"
            "For copy and pickle: the computers of state, a list file's bytes, as read_bytes\n"
            "reads them.");
    // This replaces the __getstate__ that py::pickle has just bound, so it must come after it.
    // is_method makes the function take the instance as self.
    cls.attr("__getstate__") = py::cpp_function(state_of, py::name("__getstate__"), py::is_method(cls),
        "__getstate__(self, /)\n--\n\nFor copy and pickle: the list's file bytes, bytes(self), but that a name\n"
        "ending in a CR is followed by a TAB, so that the CR is not taken for its line's end.");
    // Every protocol through __new__ and __setstate__: pickle's protocols 0
    // and 1 would otherwise make the instance through object.__new__,
    // which a pybind11 class cannot take.
    cls.def("__reduce__",
            [state_of](py::handle self) {
                // The triple is a callable, its arguments and the state: copyreg.__newobj__(cls)
                // calls cls.__new__(cls), and the bytes then go to __setstate__. Taking the type
                // from self keeps a subclass's instance in its subclass.
                return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                                      py::make_tuple(py::type::handle_of(self)), state_of(self));
            },
            "__reduce__(self, /)\n--\n\n"
            "For copy and pickle: the class's __new__, then __setstate__ with __getstate__'s bytes.");
    // With None here, hash() raises TypeError. A hash by content would change with each edit and
    // lose the list in a set or dict.
    cls.attr("__hash__") = py::none();
}

void bind_flat_image(py::module_ &m)
{
    // buffer_protocol() has to be given when the class is made, or def_buffer below cannot serve
    // memoryview.
    py::class_<zel::FlatImage> cls(m, kImage, py::buffer_protocol(),
        "A list file laid out as one flat image (ZelText2BinComputerList) in a buffer\n"
        "of its own, which it owns: the same read-only sequence of Computer tuples\n"
        "as a ComputerList (len, indexes, slices, iteration, `in`, index, count,\n"
        "find, find_ip), and, through the buffer protocol, the image's raw bytes as\n"
        "the C records lay them out for this build's pointers (memoryview(image),\n"
        "read-only). Made by flat_image only.");
    zelpy::add_view_methods<zel::FlatImage>(cls, kImage);
    cls.def_buffer([](const zel::FlatImage &image) {
        // One dimension of single bytes: an image of 200 bytes has shape (200,) and stride 1.
        // buffer_info takes a non-const pointer, hence the cast; the last argument, true, marks
        // the buffer read-only, so Python cannot write through it.
        return py::buffer_info(const_cast<std::byte *>(image.data()), 1,
                               py::format_descriptor<unsigned char>::format(), 1,
                               {static_cast<py::ssize_t>(image.size())}, {py::ssize_t{1}}, true);
    });
    zelpy::guard_buffer(cls, typeid(zel::FlatImage), kImage);
    cls.def("view",
            [](py::handle self) {
                zelpy::owner_of<zel::FlatImage>(self, kImage);
                // Built from the Python object and not from the raw pointer, so that the
                // memoryview holds a reference to the image and its bytes outlive the caller's own
                // reference.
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
    // The setting holds for functions bound while options lives, so it comes before the bind calls
    // and every def. Otherwise pybind11 would put its own signature line above the ones written
    // here.
    options.disable_function_signatures();
    m.doc() = "The compiled part of zelcomputeritem; import zelcomputeritem instead.";
    zelpy::register_error_translation();
    // Computer is defined in Python, so the package must be importable at this point; if this
    // import fails, so does the import of _core.
    py::object computer = py::module_::import("zelcomputeritem._computer").attr("Computer");
    // The type is registered before any list can exist, and the same class is exported, so that
    // both name one Computer type.
    zelpy::set_computer_type(computer);
    m.attr("Computer") = computer;

    bind_computer_list(m);
    bind_flat_image(m);

    m.def("read", &read_list, py::arg("path_or_file"), py::arg("strict") = false,
          "read(path_or_file, strict=False)\n--\n\n"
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
          "with nothing kept. TypeError for a text file object.\n\n"
          "Lines the list does not keep as written (longer than MAX_LINE_BYTES, past\n"
          "the MAX_LIST_ITEMS-th computer, holding a NUL), among those read: with\n"
          "strict=True, ListError naming the first, and no list; else one\n"
          "ListWarning naming the first and how many, and the list the library read.\n"
          "Of a source that gave the library more than MAX_FILE_BYTES, only the lines\n"
          "within them are looked at, and the ListError or ListWarning says so.");
    m.def("read_bytes", &read_list_bytes, py::arg("data"), py::arg("strict") = false,
          "read_bytes(data, strict=False)\n--\n\n"
          "Reads the list file's bytes from a bytes-like object (bytes, bytearray,\n"
          "memoryview), as read reads a file, strict as read is.");
    m.def("flat_image", &read_image, py::arg("path_or_file"), py::arg("strict") = false,
          "flat_image(path_or_file, strict=False)\n--\n\n"
          "Lays a list file out as one flat image in a buffer the FlatImage owns,\n"
          "sized by flat_image_bound from the file's length (the largest bound for a\n"
          "pipe). The same sources, position rules, errors and strict as read;\n"
          "BufferError if the file grew past the bound while it was read.");
    m.def("check", &check, py::arg("path_or_file"),
          "check(path_or_file)\n--\n\n"
          "What zelcomputers check finds in a list file, from the same code: a path,\n"
          "a binary file object (read to its end) or a bytes-like object, up to\n"
          "MAX_FILE_BYTES. A Finding for each line the library skips, cuts, splits,\n"
          "shadows or drops, or keeps in a way that may mislead, in line order. The\n"
          "same errors as read.");
    // The argument is unsigned, so pybind11 refuses a negative size with a TypeError before the
    // lambda runs.
    m.def("flat_image_bound",
          [](std::uintmax_t file_size) { return zel::flat_image_bound(file_size); },
          py::arg("file_size"),
          "flat_image_bound(file_size)\n--\n\n"
          "A buffer size with which ZelText2BinComputerList always succeeds on a\n"
          "stream of at most file_size bytes (ZEL_FLAT_IMAGE_BOUND), for this build's\n"
          "pointers.");
    // These are Python copies made at import: giving them another value in Python does not change
    // the limits the library was built with.
    m.attr("MAX_LIST_ITEMS") = ZEL_MAX_LIST_ITEMS;
    m.attr("MAX_LINE_BYTES") = ZEL_MAX_LINE_BYTES;
    m.attr("MAX_FILE_BYTES") = zel::max_list_file_bytes;
    m.attr("__version__") = ZEL_COMPUTERITEM_VERSION_STRING;
}
