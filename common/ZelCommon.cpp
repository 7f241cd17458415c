// Stand-in for the common memory and string services: mimalloc or the C
// heap (ZEL_COMMON_HEAP), with ERROR_NOT_ENOUGH_MEMORY reported through the
// last-error code.
#include "ZelCommon.h"

#include "common_rules.hpp"

#include <cstdlib>
#include <cstring>

#ifdef ZEL_COMMON_HEAP_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

// The heap's three calls. Both heaps leave a block untouched when a resize
// fails; the rules around them (sizes, codes) are the same for both.
#ifdef ZEL_COMMON_HEAP_MIMALLOC
void *heap_get(std::size_t size) noexcept { return mi_malloc(size); }
void *heap_resize(void *block, std::size_t size) noexcept { return mi_realloc(block, size); }
void heap_release(void *block) noexcept { mi_free(block); }
#else
void *heap_get(std::size_t size) noexcept { return std::malloc(size); }
void *heap_resize(void *block, std::size_t size) noexcept { return std::realloc(block, size); }
void heap_release(void *block) noexcept { std::free(block); }
#endif

// A block is always at least one byte here, so null means failure and
// nothing else: malloc(0) may return null, and glibc's realloc(block, 0)
// releases the block.
void *checked(void *block) noexcept
{
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

bool refuse_negative(int32_t size) noexcept
{
    if (size >= 0)
        return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

std::size_t at_least_one(int32_t size) noexcept
{
    return size == 0 ? 1u : static_cast<std::size_t>(size);
}

} // namespace

extern "C" {

void *ZEL_CALL ZelAlloc(int32_t size)
{
    if (refuse_negative(size))
        return nullptr;
    return checked(heap_get(at_least_one(size)));
}

void *ZEL_CALL ZelRealloc(void *block, int32_t size)
{
    if (refuse_negative(size))
        return nullptr;
    return checked(heap_resize(block, at_least_one(size)));
}

char *ZEL_CALL ZelStrDup(const char *text)
{
    if (text == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(checked(heap_get(size)));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

char *ZEL_CALL ZelChomp(char *text)
{
    return text == nullptr ? nullptr : zelcommon::chomp(text);
}

void ZEL_CALL ZelFreeAndClear(void *slot, int32_t *count)
{
    if (slot == nullptr)
        return;
    heap_release(zelcommon::take_from_slot(slot));
    if (count != nullptr)
        *count = 0;
}

} // extern "C"
