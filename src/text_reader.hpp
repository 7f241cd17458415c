// The array reader that the list builders and the flat image share, and the
// guard that releases what it made.
#pragma once

#include "internal.hpp"
#include "list_format.hpp"

namespace zel {

// Reads items from stream into items[0 .. capacity) and returns how many
// were made; entries from there on are not written. The arguments are the
// caller's to check.
int32_t read_items(std::FILE *stream, ItemPointer *items, int32_t capacity) noexcept;

// Owns items made into a scratch array and releases those it still holds
// when it goes out of scope, so every early return leaves nothing behind.
// Where the release must come before another call (a failing reader
// releases its items before its list record, the flat image before it sets
// its code), release() does it there.
class ScratchItems {
public:
    ScratchItems(ItemPointer *items, int32_t count) noexcept : items_(items), count_(count) {}
    ScratchItems(const ScratchItems &) = delete;
    ScratchItems &operator=(const ScratchItems &) = delete;
    ~ScratchItems() { release(); }

    const ItemPointer *items() const noexcept { return items_; }
    int32_t count() const noexcept { return count_; }

    // The items now belong to someone else.
    void hand_over() noexcept { count_ = 0; }

    // Releases the items now.
    void release() noexcept
    {
        ZelDeleteComputerItemArray(items_, count_);
        count_ = 0;
    }

private:
    ItemPointer *items_;
    int32_t count_;
};

} // namespace zel
