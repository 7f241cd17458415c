// Making and releasing items, item arrays and lists.
#include "internal.hpp"

using zel::free_and_clear;

extern "C" {

ZelComputerItem *ZEL_CALL ZelCreateComputerItem(const char *name, const char *ip)
{
    // Checked here because new_item passes both texts straight to ZelStrDup. A null leaves the
    // last-error code as it was, unlike the array and list functions below.
    if (name == nullptr || ip == nullptr)
        return nullptr;
    return zel::new_item(name, ip);
}

void ZEL_CALL ZelDeleteComputerItem(ZelComputerItem **slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    // The texts go first, since they are reachable only through the record. Either may be null
    // here: new_item releases an item whose copy failed through this same call.
    free_and_clear((*slot)->name);
    free_and_clear((*slot)->ip);
    free_and_clear(*slot);
}

void ZEL_CALL ZelDeleteComputerItemArray(ZelComputerItem **items, int32_t count)
{
    if (items == nullptr) {
        zel::fail_with(ERROR_INVALID_PARAMETER);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        ZelDeleteComputerItem(&items[i]);
}

void ZEL_CALL ZelDeleteComputerList(ZelComputerList **slot)
{
    if (slot == nullptr) {
        zel::fail_with(ERROR_INVALID_PARAMETER);
        return;
    }
    ZelComputerList *list = *slot;
    if (list == nullptr)
        return;
    if (list->items != nullptr) {
        // Runs before the array is freed, as the array holds the pointers to the items.
        ZelDeleteComputerItemArray(list->items, list->count);
        free_and_clear(list->items, &list->count);
    }
    free_and_clear(*slot);
}

} // extern "C"
