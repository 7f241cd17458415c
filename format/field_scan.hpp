// Where a field of a line's text ends, for split_fields: the first
// separator or NUL, or the end of the bytes, found a chunk at a time (16
// bytes with SSE2, else a machine word).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::format::scan {

constexpr bool ends_field(char c, char separator) noexcept
{
    return c == separator || c == '\0';
}

#if defined(__SSE2__)
inline constexpr std::size_t kChunk = 16;

// A bit for each byte of the chunk at at that is the separator or a NUL.
inline unsigned field_ends_in(const char *at, char separator) noexcept
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(separator)),
                                      _mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(ends));
}

// The offset of the first separator or NUL in the chunk, or kChunk.
inline std::size_t first_field_end(const char *at, char separator) noexcept
{
    const unsigned ends = field_ends_in(at, separator);
    return ends == 0 ? kChunk : static_cast<std::size_t>(std::countr_zero(ends));
}
#else
using Word = std::uintptr_t;
inline constexpr std::size_t kChunk = sizeof(Word);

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

inline std::size_t first_field_end(const char *at, char separator) noexcept
{
    Word word;
    std::memcpy(&word, at, sizeof word);
    const Word ends = zero_bytes(word) | zero_bytes(word ^ every_byte(static_cast<unsigned char>(separator)));
    if (ends == 0)
        return kChunk;
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(ends)
                                                                : std::countl_zero(ends);
    return static_cast<std::size_t>(bit) / 8;
}
#endif

// The first separator or NUL at or after at and before end, or end. Every
// byte up to end is set and is read a chunk at a time.
inline const char *field_end(const char *at, const char *end, char separator) noexcept
{
    for (; end - at >= static_cast<std::ptrdiff_t>(kChunk); at += kChunk)
        if (const std::size_t found = first_field_end(at, separator); found != kChunk)
            return at + found;
    while (at != end && !ends_field(*at, separator))
        ++at;
    return at;
}

} // namespace zel::format::scan
