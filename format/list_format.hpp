// The list file's rules: how a line is read in pieces, what of a piece is
// its text, and how the text splits into an IP address and a name. This is
// the only code that cuts and splits: the library's reader, the
// zelcomputers tool and the fuzz targets all call it, so the tool's
// account of a file is the reader's.
//
// What a line end is belongs to ZelCommon: a piece's text is what
// ZelChomp leaves of it, asked of whichever ZelCommon is loaded, never
// assumed here.
#pragma once

#include "ZelCommon.h"
#include "ZelComputerItem.h"
#include "field_scan.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

// A writable buffer for one piece and its NUL, as the line reader fills it.
using LineBuffer = char[kLineBufferSize];

// What one read of the stream takes (fgets into kLineBufferSize bytes): up
// to and with the first LF, at most kMaxLineBytes bytes.
constexpr std::string_view next_piece(std::string_view rest) noexcept
{
    const std::size_t window = std::min(rest.size(), kMaxLineBytes);
    const char *const lf = std::char_traits<char>::find(rest.data(), window, '\n');
    return {rest.data(), lf == nullptr ? window : static_cast<std::size_t>(lf - rest.data()) + 1};
}

// The text of the piece that the line reader left in line, NUL-terminated:
// what ZelChomp leaves of it. Its length is found again after the call,
// since ZelChomp may remove whatever it takes for a line end.
inline std::string_view chomp_line(char *line) noexcept
{
    ZelChomp(line);
    return {line, std::strlen(line)};
}

// The same for a piece held elsewhere, copied into line first as the line
// reader would copy it: up to its first NUL, which ends the line's text.
inline std::string_view piece_text(std::string_view piece, LineBuffer &line) noexcept
{
    piece = piece.substr(0, std::min(piece.find('\0'), kMaxLineBytes));
    std::memcpy(line, piece.data(), piece.size());
    line[piece.size()] = '\0';
    return chomp_line(line);
}

// How many bytes ZelChomp takes off the end of text, a line of any length
// that may hold NULs: asked of it on a copy of the stretch after the last
// NUL, the only part a line end can be in. scratch is the copy's room.
inline std::size_t line_end_bytes(std::string_view text, std::string &scratch)
{
    const std::size_t nul = text.rfind('\0');
    scratch.assign(nul == std::string_view::npos ? text : text.substr(nul + 1));
    const std::size_t before = scratch.size();
    ZelChomp(scratch.data());
    return before - std::strlen(scratch.c_str());
}

struct Fields {
    std::string_view ip;
    std::string_view name;
};

// The first two fields of the text from at to end, as strtok takes them
// with the delimiters "\t": leading TABs skipped, a run of TABs one
// separator, further fields ignored; a NUL ends the text, as it ends a
// C string. None when there are fewer than two, and then the line makes
// no computer. Every byte up to end is set: it is read a chunk at a time.
// kNulBeforeEnd: a NUL is known to stand before end, so only it is looked
// for, a test the reader saves on every line.
template <bool kNulBeforeEnd = false>
std::optional<Fields> split_fields(const char *at, const char *end) noexcept
{
    const auto text_ends = [&at, end]() noexcept {
        return (!kNulBeforeEnd && at == end) || *at == '\0';
    };
    const auto skip_separators = [&at, end]() noexcept {
        while ((kNulBeforeEnd || at != end) && *at == kFieldSeparator)
            ++at;
    };
    skip_separators();
    if (text_ends())
        return std::nullopt;
    const char *const ip = at;
    at = scan::field_end(at, end, kFieldSeparator);
    const std::string_view ip_field{ip, static_cast<std::size_t>(at - ip)};
    skip_separators();
    if (text_ends())
        return std::nullopt;
    const char *const name = at;
    at = scan::field_end(at, end, kFieldSeparator);
    return Fields{ip_field, {name, static_cast<std::size_t>(at - name)}};
}

// The fields of a text held anywhere.
inline std::optional<Fields> split_fields(std::string_view text) noexcept
{
    return split_fields(text.data(), text.data() + text.size());
}

// The fields of the text in a line buffer, up to the NUL that chomp_line
// or ZelChomp left there. Every byte of the buffer must be set: the split
// reads it a chunk at a time, past the NUL too. The reader splits every
// line it reads with this.
inline std::optional<Fields> split_fields(const LineBuffer &line) noexcept
{
    return split_fields<true>(line, line + kLineBufferSize);
}

} // namespace zel::format
