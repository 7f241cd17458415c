// Helpers shared by the library's sources; never installed.
#pragma once

#include "ZelComputerItem.h"
#include "ZelCommon.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zel {

// fgets reads at most kLineBufferSize - 1 characters of a line at a time.
inline constexpr int kLineBufferSize = 4096;
inline constexpr int32_t kMaxListItems = ZEL_MAX_LIST_ITEMS;

inline int32_t fail_with(unsigned int code) noexcept
{
    SetLastError(code);
    return 0;
}

// The slot-clearing release of ZelCommon, typed.
template <class T>
inline void free_and_clear(T *&block, int32_t *count = nullptr) noexcept
{
    ZelFreeAndClear(&block, count);
}

template <class T>
inline T *alloc_array(int32_t entries) noexcept
{
    return static_cast<T *>(ZelAlloc(static_cast<int32_t>(sizeof(T)) * entries));
}

// Reads items from stream into items[0 .. capacity) and returns how many
// were made; entries from there on are not written. The arguments are the
// caller's to check.
int32_t read_items(std::FILE *stream, ZelComputerItem **items, int32_t capacity) noexcept;

// Owns items made into a scratch array and releases those it still holds
// when it goes out of scope, so every early return leaves nothing behind.
class ScratchItems {
public:
    ScratchItems(ZelComputerItem **items, int32_t count) noexcept
        : items_(items), count_(count) {}
    ScratchItems(const ScratchItems &) = delete;
    ScratchItems &operator=(const ScratchItems &) = delete;
    ~ScratchItems() { ZelDeleteComputerItemArray(items_, count_); }

    ZelComputerItem *const *items() const noexcept { return items_; }
    int32_t count() const noexcept { return count_; }

    // The items now belong to someone else.
    void hand_over() noexcept { count_ = 0; }

private:
    ZelComputerItem **items_;
    int32_t count_;
};

} // namespace zel
