// Helpers shared by the library's sources; never installed.
#pragma once

#include "ZelComputerItem.h"
#include "ZelCommon.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zel {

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

// An entry of an item array: lists, scratch arrays and flat images alike.
using ItemPointer = ZelComputerItem *;

// The bytes of an array of entries. ZelCommon takes 32-bit sizes, which
// bounds a list at INT32_MAX / sizeof(ItemPointer) - 2 items.
constexpr std::size_t array_bytes(int32_t entries) noexcept
{
    return sizeof(ItemPointer) * static_cast<std::size_t>(entries);
}

// A new array of entries from ZelCommon, or null.
inline ItemPointer *alloc_entries(int32_t entries) noexcept
{
    return static_cast<ItemPointer *>(ZelAlloc(static_cast<int32_t>(array_bytes(entries))));
}

// items resized to entries entries by ZelCommon, or null with items as it
// was.
inline ItemPointer *realloc_entries(ItemPointer *items, int32_t entries) noexcept
{
    return static_cast<ItemPointer *>(ZelRealloc(items, static_cast<int32_t>(array_bytes(entries))));
}

// An item of copies of name and ip, or null with nothing left behind: the
// record, then the name's copy, then the IP address's, both tried so that
// the release of a partly made item sees two defined fields. What
// ZelCreateComputerItem does once its arguments are checked, inline for the
// reader, which makes every item of a list.
inline ZelComputerItem *new_item(const char *name, const char *ip) noexcept
{
    auto *item = static_cast<ZelComputerItem *>(ZelAlloc(sizeof(ZelComputerItem)));
    if (item == nullptr)
        return nullptr;
    item->name = ZelStrDup(name);
    item->ip = ZelStrDup(ip);
    if (item->name == nullptr || item->ip == nullptr)
        ZelDeleteComputerItem(&item);
    return item;
}

} // namespace zel
