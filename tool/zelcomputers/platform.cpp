// What platform.hpp gives alike on POSIX and Windows: an open file's
// ownership, and the files a stop removes. The rest is in
// platform_posix.cpp or platform_windows.cpp, whichever the build takes.
#include "platform.hpp"

#include <atomic>
#include <filesystem>

namespace zelcomputers {

namespace fs = std::filesystem;

OpenFile &OpenFile::operator=(OpenFile &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void OpenFile::reset(std::intptr_t native)
{
    close();
    native_ = native;
}

std::intptr_t OpenFile::release()
{
    const std::intptr_t native = native_;
    native_ = closed;
    return native;
}

// What a stop removes: set only while their text is whole, read by the
// signal handler.
namespace {
std::atomic<const fs::path::value_type *> stop_names[2];
std::atomic<std::intptr_t> stop_folders[2];
fs::path stop_storage[2];
} // namespace

void StopGuard::remove_on_stop(Slot slot, const ListPlace &place, const fs::path &name)
{
    stop_names[slot].store(nullptr);
    stop_storage[slot] = name;
    stop_folders[slot].store(place.folder.native());
    stop_names[slot].store(stop_storage[slot].c_str());
}

void StopGuard::forget(Slot slot)
{
    stop_names[slot].store(nullptr);
}

const fs::path::value_type *StopGuard::name_to_remove(Slot slot, std::intptr_t &folder) noexcept
{
    const fs::path::value_type *name = stop_names[slot].load();
    folder = stop_folders[slot].load();
    return name;
}

} // namespace zelcomputers
