// What every build of ZelCommon does alike, the shipped stand-in and the
// tests' double: line ends removed, and slots emptied.
#pragma once

#include <cstring>

namespace zelcommon {

// Removes every trailing CR and LF, in place.
inline char *chomp(char *text) noexcept
{
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    return text;
}

// slot is the address of any object pointer variable: returns the block it
// held and leaves it null.
inline void *take_from_slot(void *slot) noexcept
{
    void *block;
    std::memcpy(&block, slot, sizeof block);
    void *const empty = nullptr;
    std::memcpy(slot, &empty, sizeof empty);
    return block;
}

} // namespace zelcommon
