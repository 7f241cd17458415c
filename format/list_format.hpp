// The list file's rules: how a line is read in pieces, what of a piece is
// its text, and how the text splits into an IP address and a name. The
// library's reader and the zelcomputers tool both take them from here, so
// the tool's account of a file is the reader's.
//
// What a line end is belongs to ZelCommon: a piece's text is what
// ZelChomp leaves of it, asked of whichever ZelCommon is loaded, never
// assumed here.
#pragma once

#include "ZelCommon.h"
#include "ZelComputerItem.h"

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
    const std::size_t lf = rest.substr(0, kMaxLineBytes).find('\n');
    return rest.substr(0, lf == std::string_view::npos ? kMaxLineBytes : lf + 1);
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

// The first two fields of a piece's text, as strtok takes them with the
// delimiters "\t": leading TABs skipped, a run of TABs one separator,
// further fields ignored. None when there are fewer than two, and then the
// line makes no computer. Written with pointers and char_traits::find
// (memchr at run time): the reader splits every line it reads with it.
constexpr std::optional<Fields> split_fields(std::string_view text) noexcept
{
    using Traits = std::char_traits<char>;
    const char *at = text.data();
    const char *const end = at + text.size();
    const auto skip_separators = [&at, end]() noexcept {
        while (at != end && *at == kFieldSeparator)
            ++at;
    };
    // The end of the field at at: the next TAB, or the text's end.
    const auto field_end = [&at, end]() noexcept {
        const char *tab = Traits::find(at, static_cast<std::size_t>(end - at), kFieldSeparator);
        return tab == nullptr ? end : tab;
    };
    skip_separators();
    if (at == end)
        return std::nullopt;
    const char *const ip = at;
    at = field_end();
    const std::string_view ip_field{ip, static_cast<std::size_t>(at - ip)};
    skip_separators();
    if (at == end)
        return std::nullopt;
    const char *const name = at;
    at = field_end();
    return Fields{ip_field, {name, static_cast<std::size_t>(at - name)}};
}

} // namespace zel::format
