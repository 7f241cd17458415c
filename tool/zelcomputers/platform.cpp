// What platform.hpp gives alike on POSIX and Windows: an open file's
// ownership, and the paths a stop removes. The rest is in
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

// The paths a stop removes: set only while their text is whole, read by
// the signal handler.
namespace {
std::atomic<const fs::path::value_type *> stop_paths[2];
fs::path stop_storage[2];
} // namespace

void StopGuard::remove_on_stop(Slot slot, const fs::path &path)
{
    stop_paths[slot].store(nullptr);
    stop_storage[slot] = path;
    stop_paths[slot].store(stop_storage[slot].c_str());
}

void StopGuard::forget(Slot slot)
{
    stop_paths[slot].store(nullptr);
}

const fs::path::value_type *StopGuard::path_to_remove(Slot slot) noexcept
{
    return stop_paths[slot].load();
}

} // namespace zelcomputers
