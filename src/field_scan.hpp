// Where a field of a line ends, for the reader: the first TAB or NUL,
// found a block at a time. The line is in the reader's buffer, every byte
// of which is set, so a block may run past the line's NUL but never past
// the buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "list_format.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::scan {

inline constexpr char kTab = format::kFieldSeparator;

constexpr bool is_stop(char c) noexcept
{
    return c == kTab || c == '\0';
}

#if defined(__SSE2__)
inline constexpr std::size_t kBlock = 16;

// A bit for each byte of the block at at that is a TAB or a NUL.
inline unsigned stops_in(const char *at) noexcept
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(kTab)),
                                       _mm_cmpeq_epi8(block, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

// The offset of the first stop in the block, or kBlock.
inline std::size_t first_stop(const char *at) noexcept
{
    const unsigned stops = stops_in(at);
    return stops == 0 ? kBlock : static_cast<std::size_t>(std::countr_zero(stops));
}
#else
using Word = std::uintptr_t;
inline constexpr std::size_t kBlock = sizeof(Word);

constexpr Word every_byte(unsigned char byte) noexcept
{
    return static_cast<Word>(~Word{0} / 0xFF) * byte;
}

// 0x80 in each byte of word that is zero, and nothing else: no carry
// crosses a byte, so this holds whatever the byte order.
constexpr Word zero_bytes(Word word) noexcept
{
    constexpr Word low7 = every_byte(0x7F);
    return ~(((word & low7) + low7) | word | low7);
}

inline std::size_t first_stop(const char *at) noexcept
{
    Word word;
    std::memcpy(&word, at, sizeof word);
    const Word stops = zero_bytes(word) | zero_bytes(word ^ every_byte(kTab));
    if (stops == 0)
        return kBlock;
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(stops)
                                                                : std::countl_zero(stops);
    return static_cast<std::size_t>(bit) / 8;
}
#endif

// The first TAB or NUL at or after at; one must stand before bound, and
// every byte before bound must be set.
inline char *field_end(char *at, const char *bound) noexcept
{
    for (; bound - at >= static_cast<std::ptrdiff_t>(kBlock); at += kBlock)
        if (const std::size_t stop = first_stop(at); stop != kBlock)
            return at + stop;
    while (!is_stop(*at))
        ++at;
    return at;
}

} // namespace zel::scan
