// What the fuzz targets share.
#pragma once

#include "ZelCommon.h"
#include "ZelComputerItem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelfuzz {

// A stream over the input's bytes; fmemopen refuses an empty buffer.
inline FILE *open_bytes(const uint8_t *data, size_t size)
{
    // The const_cast is harmless because a stream opened with "rb" does not write. It reads the
    // caller's bytes in place, so they must outlive it.
    FILE *file = size == 0 ? std::fopen("/dev/null", "rb")
                           : fmemopen(const_cast<uint8_t *>(data), size, "rb");
    // Failing to open is no result of the code under test, so the run stops here instead of
    // handing on a null stream.
    if (file == nullptr)
        std::abort();
    return file;
}

// A broken promise: libFuzzer reports the crash and keeps the input.
#define ZEL_FUZZ_CHECK(condition)                                                       \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,       \
                         #condition);                                                   \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

// Checks the count's range before using it as an index. Null items are accepted only with a count
// of 0.
inline void check_well_formed(const ZelComputerList &list)
{
    ZEL_FUZZ_CHECK(list.count >= 0 && list.count <= ZEL_MAX_LIST_ITEMS);
    ZEL_FUZZ_CHECK(list.items != nullptr || list.count == 0);
    if (list.items == nullptr)
        return;
    for (int32_t i = 0; i < list.count; ++i)
        ZEL_FUZZ_CHECK(list.items[i] != nullptr && list.items[i]->name != nullptr &&
                       list.items[i]->ip != nullptr);
    // A non-null array has count + 1 slots, the last one null: three computers take four slots,
    // and even an empty array has one.
    ZEL_FUZZ_CHECK(list.items[list.count] == nullptr);
}

} // namespace zelfuzz
