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
class ScratchItems {
public:
    ScratchItems(ItemPointer *items, int32_t count) noexcept : items_(items), count_(count) {}
    ScratchItems(const ScratchItems &) = delete;
    ScratchItems &operator=(const ScratchItems &) = delete;
    ~ScratchItems() { ZelDeleteComputerItemArray(items_, count_); }

    const ItemPointer *items() const noexcept { return items_; }
    int32_t count() const noexcept { return count_; }

    // The items now belong to someone else.
    void hand_over() noexcept { count_ = 0; }

private:
    ItemPointer *items_;
    int32_t count_;
};

} // namespace zel
