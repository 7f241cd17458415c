// Which bytes of a text are well-formed UTF-8 characters, and which
// characters act rather than show: the tool's escapes and the survey's
// findings both read a text with these.
#pragma once

#include <cstddef>
#include <string_view>

#include "hidden_characters.hpp"

namespace zel::format {

// One character of UTF-8: its code point and its bytes; length 0 when
// the bytes at that place are not well-formed UTF-8.
struct Character {
    char32_t point = 0;
    std::size_t length = 0;
};

constexpr Character decode(std::string_view text, std::size_t at) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t point;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07;
    else
        return {};
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (overlong || surrogate || point > 0x10FFFF)
        return {};
    return {point, length};
}

// C0, DEL and C1.
constexpr bool is_control(char32_t point) noexcept
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// What the tool's text output shows as \xNN rather than as itself, among
// well-formed characters.
constexpr bool shown_escaped(char32_t point) noexcept
{
    return is_control(point) || hides_text(point);
}

} // namespace zel::format
