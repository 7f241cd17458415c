/*
 * Turns a view of the library's computers into the Python objects that the sequence methods and
 * lookups hand back. Each computer given out goes through computer(), which copies its texts into
 * a new tuple, so a result no longer depends on the view. No state is kept between calls.
 */
#include "views.hpp"

namespace zelpy {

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

py::object computer_at(const zel::ComputerView &view, py::ssize_t index)
{
    const auto size = static_cast<py::ssize_t>(view.size());
    // With 5 computers, -1 becomes 4, while -6 becomes -1 and is refused below.
    if (index < 0)
        index += size;
    if (index < 0 || index >= size)
        throw py::index_error("computer index out of range");
    return computer(view[static_cast<std::size_t>(index)]);
}

py::list computers_in(const zel::ComputerView &view, const py::slice &slice)
{
    py::ssize_t start = 0;
    py::ssize_t stop = 0;
    py::ssize_t step = 0;
    py::ssize_t length = 0;
    if (!slice.compute(static_cast<py::ssize_t>(view.size()), &start, &stop, &step, &length))
        throw py::error_already_set();
    py::list out(static_cast<std::size_t>(length));
    // The step may be negative: [::-1] over 3 computers gives start 2, length 3, and reads 2, 1,
    // 0.
    for (py::ssize_t i = 0; i < length; ++i, start += step)
        PyList_SET_ITEM(out.ptr(), i,
                        computer(view[static_cast<std::size_t>(start)]).release().ptr());
    return out;
}

bool holds(const zel::ComputerView &view, py::handle item)
{
    if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 2)
        return false;
    std::string ip;
    std::string name;
    try {
        ip = text_argument(PyTuple_GET_ITEM(item.ptr(), 0), TextUse::lookup, "in");
        name = text_argument(PyTuple_GET_ITEM(item.ptr(), 1), TextUse::lookup, "in");
    } catch (const py::builtin_exception &) {
        return false; // not texts, or texts no computer holds
    } catch (const py::error_already_set &) {
        return false; // a str that UTF-8 cannot encode
    }
    for (const zel::Computer &each : view)
        if (each.ip == ip && each.name == name)
            return true;
    return false;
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

} // namespace zelpy
