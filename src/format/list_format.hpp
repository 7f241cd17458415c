// The list file's rules as the reader applies them: how a line is read in
// pieces, what of a piece is its text, and how the text splits into an IP
// address and a name. The library's reader and the zelcomputers tool both
// include this header, so the tool's account of a file is the reader's.
#pragma once

#include "ZelComputerItem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
        if (start == std::string_view::npos) {
            text = {};
            return {};
        }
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

} // namespace zel::format
