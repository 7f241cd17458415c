// The list file's rules as the reader applies them: how a line is read in
// pieces, what of a piece is its text, and how the text splits into an IP
// address and a name. The library's reader and the zelcomputers tool both
// include this header, so the tool's account of a file is the reader's.
#pragma once

#include "ZelComputerItem.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::format {

// One read of the stream takes at most this many bytes of a line; a longer
// line is read, and parsed, as several pieces of at most this length.
inline constexpr std::size_t kMaxLineBytes = ZEL_MAX_LINE_BYTES;
// The reader's buffer: a piece and its NUL.
inline constexpr std::size_t kLineBufferSize = kMaxLineBytes + 1;
// A list builder keeps at most this many computers of one stream.
inline constexpr std::int32_t kMaxListItems = ZEL_MAX_LIST_ITEMS;
// Only TAB separates fields; a run of them counts as one.
inline constexpr char kFieldSeparator = '\t';

constexpr bool is_line_end(char c) noexcept
{
    return c == '\n' || c == '\r';
}

// The length of a piece's text once its line end is removed: every
// trailing CR and LF, as ZelChomp removes them.
constexpr std::size_t chomped_length(std::string_view text) noexcept
{
    std::size_t length = text.size();
    while (length > 0 && is_line_end(text[length - 1]))
        --length;
    return length;
}

// What the parser sees of a piece as read: up to its first NUL (which ends
// the line's text), without its line end.
constexpr std::string_view piece_text(std::string_view piece) noexcept
{
    piece = piece.substr(0, piece.find('\0'));
    return piece.substr(0, chomped_length(piece));
}

// What one read of the stream takes (fgets into kLineBufferSize bytes): up
// to and with the first LF, at most kMaxLineBytes bytes.
constexpr std::string_view next_piece(std::string_view rest) noexcept
{
    const std::size_t lf = rest.substr(0, kMaxLineBytes).find('\n');
    return rest.substr(0, lf == std::string_view::npos ? kMaxLineBytes : lf + 1);
}

struct Fields {
    std::string_view ip;
    std::string_view name;
};

// The first two fields of a piece's text: leading TABs skipped, a run of
// TABs one separator, further fields ignored. None when there are fewer
// than two, and then the line makes no computer.
constexpr std::optional<Fields> split_fields(std::string_view text) noexcept
{
    const auto take = [&text]() noexcept -> std::string_view {
        const std::size_t start = text.find_first_not_of(kFieldSeparator);
        if (start == std::string_view::npos)
            return {};
        text.remove_prefix(start);
        const std::size_t end = text.find(kFieldSeparator);
        const std::string_view field = text.substr(0, end);
        text.remove_prefix(field.size());
        return field;
    };
    const std::string_view ip = take();
    if (ip.empty())
        return std::nullopt;
    const std::string_view name = take();
    if (name.empty())
        return std::nullopt;
    return Fields{ip, name};
}

// The one-scan form of the rules above, for the reader: a piece's fields
// are found in a single pass that also finds where the piece ends, and the
// line end is taken off only the field it can end. A piece ends after its
// first LF (the line reader stops there), or after kMaxLineBytes bytes.

namespace detail {

constexpr bool is_stop(char c) noexcept
{
    return c == kFieldSeparator || c == '\0' || c == '\n';
}

#if defined(__SSE2__)
inline unsigned stops_in(const char *at) noexcept
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(kFieldSeparator)),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
        _mm_cmpeq_epi8(block, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

// The first TAB, NUL or LF in [at, bound), or bound: 32 bytes at a time
// while they lie before bound (most fields end in the first 32, with no
// branch on where), then byte by byte.
inline const char *field_end(const char *at, const char *bound) noexcept
{
    for (; bound - at >= 32; at += 32) {
        const std::uint32_t stops = stops_in(at) | stops_in(at + 16) << 16;
        if (stops != 0)
            return at + std::countr_zero(stops);
    }
    while (at < bound && !is_stop(*at))
        ++at;
    return at;
}

// The same, for a field that mostly fits one block with its stop (an
// IPv4 address and its TAB fit in 16): one block first.
inline const char *short_field_end(const char *at, const char *bound) noexcept
{
    if (bound - at >= 16) {
        if (const unsigned stops = stops_in(at))
            return at + std::countr_zero(stops);
        at += 16;
    }
    return field_end(at, bound);
}
#else
using Word = std::size_t;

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

// The first TAB, NUL or LF in [at, bound), or bound: a word at a time
// while words lie before bound, then byte by byte.
inline const char *field_end(const char *at, const char *bound) noexcept
{
    for (; bound - at >= static_cast<std::ptrdiff_t>(sizeof(Word)); at += sizeof(Word)) {
        Word word;
        std::memcpy(&word, at, sizeof word);
        const Word stops = zero_bytes(word) | zero_bytes(word ^ every_byte(kFieldSeparator)) |
                           zero_bytes(word ^ every_byte('\n'));
        if (stops != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(stops)
                                                                       : std::countl_zero(stops);
            return at + bit / 8;
        }
    }
    while (at < bound && !is_stop(*at))
        ++at;
    return at;
}

inline const char *short_field_end(const char *at, const char *bound) noexcept
{
    return field_end(at, bound);
}
#endif

} // namespace detail

struct Scan {
    // The piece's two fields, as split_fields(piece_text(piece)) gives
    // them; both empty when it has fewer than two.
    Fields fields;
    // Where the scan stopped: at the piece's LF, at its text's NUL, at the
    // TAB after its second field, or at bound. The piece ends at its first
    // LF at or after stop.
    const char *stop;
};

// Scans the piece at piece, which ends after its first LF before bound, or
// at bound. It reads no byte at or past bound, and every byte before bound
// must be set.
inline Scan scan_piece(const char *piece, const char *bound) noexcept
{
    const char *at = piece;
    while (at < bound && *at == kFieldSeparator)
        ++at;
    const char *const ip = at;
    at = detail::short_field_end(at, bound);
    if (at == bound || *at != kFieldSeparator) // no TAB after a first field
        return {{}, at};
    const std::string_view ip_field{ip, static_cast<std::size_t>(at - ip)};
    while (at < bound && *at == kFieldSeparator)
        ++at;
    const char *const name = at;
    at = detail::field_end(at, bound);
    std::string_view name_field{name, static_cast<std::size_t>(at - name)};
    // The line end can only be in the text's last field.
    if (at == bound || *at != kFieldSeparator)
        name_field = name_field.substr(0, chomped_length(name_field));
    if (name_field.empty())
        return {{}, at};
    return {Fields{ip_field, name_field}, at};
}

} // namespace zel::format
