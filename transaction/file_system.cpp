// What file_system.hpp gives alike on POSIX and Windows: an open file's
// ownership, and the files a stop removes. The rest is in
// file_system_posix.cpp or file_system_windows.cpp, whichever the build
// takes.
#include "file_system.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace zel::file {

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

// What a stop removes: a name set only while its text is whole, read by
// the signal handlers.
namespace {
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<const fs::path::value_type *> name{nullptr};
    std::atomic<std::intptr_t> folder{0};
    fs::path storage;
};
Slot slots[registered_slots];
// Taken around the count of registered files and the handlers it puts
// in place (a spin: std::mutex is not in every MinGW's C++ library).
std::atomic_flag handlers_lock = ATOMIC_FLAG_INIT;
int registered_count = 0;
struct HandlersLock {
    HandlersLock()
    {
        while (handlers_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HandlersLock() { handlers_lock.clear(std::memory_order_release); }
};
} // namespace

Registered::Registered()
{
    for (int i = 0; i < registered_slots; ++i) {
        bool free = false;
        if (slots[i].used.compare_exchange_strong(free, true)) {
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0)
        return;
    {
        const HandlersLock hold;
        if (registered_count++ == 0) {
            static const bool at_exit = std::atexit([] { remove_registered(); }) == 0;
            (void)at_exit;
            install_stop_handlers();
        }
    }
}

void Registered::name(const Place &place, const fs::path &name)
{
    if (slot_ < 0)
        return;
    Slot &slot = slots[slot_];
    slot.storage = name;
    slot.folder.store(place.folder.native());
    slot.name.store(slot.storage.c_str());
}

void Registered::forget()
{
    if (slot_ < 0)
        return;
    slots[slot_].name.store(nullptr);
    slots[slot_].used.store(false);
    slot_ = -1;
    const HandlersLock hold;
    if (--registered_count == 0)
        restore_stop_handlers();
}

const fs::path::value_type *registered_name(int slot, std::intptr_t &folder) noexcept
{
    const fs::path::value_type *name = slots[slot].name.load();
    folder = slots[slot].folder.load();
    return name;
}

} // namespace zel::file
