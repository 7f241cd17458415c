#include "views.hpp"

namespace zelpy {

void require_made(py::handle self, const std::type_info &owner, const char *kind)
{
    const py::detail::type_info *type = py::detail::get_type_info(owner);
    if (type == nullptr ||
        !PyObject_TypeCheck(self.ptr(), reinterpret_cast<PyTypeObject *>(type->type)))
        throw py::type_error(std::string("a ") + kind + " method called on another object");
    const py::detail::value_and_holder made =
        reinterpret_cast<py::detail::instance *>(self.ptr())->get_value_and_holder(type, false);
    if (!made || !made.holder_constructed())
        throw py::type_error(std::string("this ") + kind +
                             " holds nothing: __new__ made it, and no __init__ followed");
}

py::list computers_of(const zel::ComputerView &view)
{
    // The new list's slots are empty; PyList_SET_ITEM takes over the reference that release()
    // gives up and drops no old value, so each slot is filled just once.
    py::list out(view.size());
    std::size_t i = 0;
    for (const zel::Computer &each : view)
        PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i++), computer(each).release().ptr());
    return out;
}

namespace {

py::list computers_in(const zel::ComputerView &view, py::handle slice)
{
    py::ssize_t start = 0;
    py::ssize_t stop = 0;
    py::ssize_t step = 0;
    if (PySlice_Unpack(slice.ptr(), &start, &stop, &step) != 0)
        throw py::error_already_set();
    const py::ssize_t length =
        PySlice_AdjustIndices(static_cast<py::ssize_t>(view.size()), &start, &stop, step);
    py::list out(static_cast<std::size_t>(length));
    for (py::ssize_t i = 0; i < length; ++i, start += step)
        PyList_SET_ITEM(out.ptr(), i,
                        computer(view[static_cast<std::size_t>(start)]).release().ptr());
    return out;
}

// An index argument as list takes one: any object with __index__; one
// too large for an index is an IndexError.
py::ssize_t as_index(py::handle index)
{
    const py::ssize_t value = PyNumber_AsSsize_t(index.ptr(), PyExc_IndexError);
    if (value == -1 && PyErr_Occurred())
        throw py::error_already_set();
    return value;
}

// A start or stop of index: clamped, as list.index clamps them.
py::ssize_t clamped(py::handle bound, py::ssize_t size)
{
    py::ssize_t value = PyNumber_AsSsize_t(bound.ptr(), nullptr);
    if (value == -1 && PyErr_Occurred())
        throw py::error_already_set();
    if (value < 0)
        value = value + size < 0 ? 0 : value + size;
    return value > size ? size : value;
}

struct Texts {
    std::string ip;
    std::string name;
};

// An (ip, name) pair's texts; none for anything else, and for texts no
// computer holds.
std::optional<Texts> pair_of(py::handle item)
{
    if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 2)
        return std::nullopt;
    try {
        return Texts{text_argument(PyTuple_GET_ITEM(item.ptr(), 0), TextUse::lookup, "in"),
                     text_argument(PyTuple_GET_ITEM(item.ptr(), 1), TextUse::lookup, "in")};
    } catch (const py::builtin_exception &) {
        return std::nullopt; // not texts, or texts no computer holds
    } catch (const py::error_already_set &) {
        return std::nullopt; // a str that UTF-8 cannot encode
    }
}

bool is(const zel::Computer &computer, const Texts &texts)
{
    return computer.ip == texts.ip && computer.name == texts.name;
}

} // namespace

py::object item_of(const zel::ComputerView &view, py::handle index)
{
    if (PySlice_Check(index.ptr()))
        return computers_in(view, index);
    py::ssize_t at = as_index(index);
    const auto size = static_cast<py::ssize_t>(view.size());
    if (at < 0)
        at += size;
    if (at < 0 || at >= size)
        throw py::index_error("computer index out of range");
    return computer(view[static_cast<std::size_t>(at)]);
}

bool holds(const zel::ComputerView &view, py::handle item)
{
    if (PyUnicode_Check(item.ptr()) || PyBytes_Check(item.ptr())) {
        try {
            return view.find(text_argument(item, TextUse::lookup, "in")).has_value();
        } catch (const py::builtin_exception &) {
            return false; // a text find refuses: no computer's
        }
    }
    const std::optional<Texts> texts = pair_of(item);
    if (!texts)
        return false;
    for (const zel::Computer &each : view)
        if (is(each, *texts))
            return true;
    return false;
}

py::ssize_t index_of(const zel::ComputerView &view, py::handle item, py::handle start,
                     py::handle stop)
{
    const auto size = static_cast<py::ssize_t>(view.size());
    const py::ssize_t last = clamped(stop, size);
    if (const std::optional<Texts> texts = pair_of(item))
        for (py::ssize_t at = clamped(start, size); at < last; ++at)
            if (is(view[static_cast<std::size_t>(at)], *texts))
                return at;
    throw py::value_error(py::repr(item).cast<std::string>() + " is not in the list");
}

py::ssize_t count_of(const zel::ComputerView &view, py::handle item)
{
    py::ssize_t count = 0;
    if (const std::optional<Texts> texts = pair_of(item))
        for (const zel::Computer &each : view)
            count += is(each, *texts) ? 1 : 0;
    return count;
}

py::object found(const zel::ComputerView &view, std::optional<std::size_t> at)
{
    return at ? computer(view[*at]) : py::none();
}

std::string repr_of(const char *kind, const zel::ComputerView &view)
{
    const std::size_t n = view.size();
    return "<zelcomputeritem." + std::string(kind) + ", " + std::to_string(n) +
           (n == 1 ? " computer>" : " computers>");
}

namespace {

struct BufferGuard {
    getbufferproc give = nullptr;
    const std::type_info *owner = nullptr;
    const char *kind = nullptr;
};
BufferGuard buffer_guard;

int guarded_buffer(PyObject *self, Py_buffer *view, int flags)
{
    try {
        require_made(self, *buffer_guard.owner, buffer_guard.kind);
    } catch (const py::type_error &refused) {
        view->obj = nullptr;
        PyErr_SetString(PyExc_TypeError, refused.what());
        return -1;
    }
    return buffer_guard.give(self, view, flags);
}

} // namespace

void guard_buffer(py::handle type, const std::type_info &owner, const char *kind)
{
    auto *heap = reinterpret_cast<PyTypeObject *>(type.ptr());
    buffer_guard = {heap->tp_as_buffer->bf_getbuffer, &owner, kind};
    heap->tp_as_buffer->bf_getbuffer = guarded_buffer;
}

} // namespace zelpy
