// Stand-in for the common memory and string services: the C heap, with
// ERROR_NOT_ENOUGH_MEMORY reported through the last-error code.
#include "ZelCommon.h"

#include "common_rules.hpp"

#include <cstdlib>
#include <cstring>

namespace {

// malloc(0) may return null; a block is always at least one byte here, so
// null means failure and nothing else.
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
    return checked(std::malloc(at_least_one(size)));
}

void *ZEL_CALL ZelRealloc(void *block, int32_t size)
{
    if (refuse_negative(size))
        return nullptr;
    return checked(std::realloc(block, at_least_one(size)));
}

char *ZEL_CALL ZelStrDup(const char *text)
{
    if (text == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(checked(std::malloc(size)));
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
    std::free(zelcommon::take_from_slot(slot));
    if (count != nullptr)
        *count = 0;
}

} // extern "C"
