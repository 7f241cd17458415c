// Adding, renaming and removing the items of a list.
#include "internal.hpp"

#include <cstring>

namespace {

using zel::ItemPointer;

// Appends a new item and the closing null entry; the array grows to exactly
// count + 2 entries. On failure the list is as it was.
int32_t append_item(ZelComputerList &list, const char *name, const char *ip) noexcept
{
    ZelComputerItem *item = ZelCreateComputerItem(name, ip);
    if (item == nullptr)
        return 0;
    ItemPointer *items = zel::realloc_entries(list.items, list.count + 2);
    if (items == nullptr) {
        ZelDeleteComputerItem(&item);
        return 0;
    }
    items[list.count] = item;
    items[list.count + 1] = nullptr;
    list.items = items;
    ++list.count;
    return 1;
}

// Whether text starts inside the block that holds block's own text, so that
// resizing the block first would pull the text away from under the copy.
bool points_into(const char *text, const char *block) noexcept
{
    const auto t = reinterpret_cast<std::uintptr_t>(text);
    const auto b = reinterpret_cast<std::uintptr_t>(block);
    return t >= b && t <= b + std::strlen(block);
}

// Gives item a new name in a block of exactly its size. On failure the old
// name stays.
int32_t set_name(ZelComputerItem &item, const char *name) noexcept
{
    if (item.name != nullptr && std::strcmp(item.name, name) == 0)
        return 1;
    const std::size_t size = std::strlen(name) + 1;
    if (item.name != nullptr && points_into(name, item.name)) {
        // A tail of the old name: move it to the front, then shrink. A shrink
        // that fails leaves a block with room to spare, and the name right.
        std::memmove(item.name, name, size);
        if (void *shrunk = ZelRealloc(item.name, static_cast<int32_t>(size)))
            item.name = static_cast<char *>(shrunk);
        return 1;
    }
    auto *resized = static_cast<char *>(ZelRealloc(item.name, static_cast<int32_t>(size)));
    if (resized == nullptr)
        return 0;
    std::memcpy(resized, name, size);
    item.name = resized;
    return 1;
}

// Releases items[index] and moves the rest, closing entry included, down.
// The array keeps its size.
void remove_at(ZelComputerList &list, int32_t index) noexcept
{
    ZelDeleteComputerItem(&list.items[index]);
    std::memmove(&list.items[index], &list.items[index + 1], zel::array_bytes(list.count - index));
    --list.count;
}

} // namespace

extern "C" {

int32_t ZEL_CALL ZelAddComputerItem(ZelComputerList *list, const char *name, const char *ip)
{
    if (list == nullptr || name == nullptr || ip == nullptr)
        return 0;
    const int32_t index = ZelFindItem_EqualIP(ip, list->items, list->count);
    if (index < 0)
        return append_item(*list, name, ip);
    return set_name(*list->items[index], name);
}

int32_t ZEL_CALL ZelRemoveComputerItem(ZelComputerList *list, const char *unused,
                                       const char *ip)
{
    if (list == nullptr || unused == nullptr || ip == nullptr)
        return 0;
    const int32_t index = ZelFindItem_EqualIP(ip, list->items, list->count);
    if (index >= 0)
        remove_at(*list, index);
    return 1;
}

int32_t ZEL_CALL ZelRemoveComputerItem2(ZelComputerList *list, const char *text)
{
    if (list == nullptr || text == nullptr)
        return 0;
    const int32_t index = ZelFindItem_Similar(text, list->items, list->count);
    if (index >= 0)
        remove_at(*list, index);
    return 1;
}

} // extern "C"
