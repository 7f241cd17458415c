/*
 * Computers become one string in the chosen format, which then goes to the stream in a single
 * write. Text and JSON output both walk their bytes through decode, which either yields a whole
 * character and its length or reports length 0, and the caller then escapes that one byte and
 * tries again at the next. Text output is built in two passes, since the first row cannot be
 * padded before the widest address is known. The tsv rows come from the stream operator of the
 * computer type and pass through no escaping here.
 */
#include "formats.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

#include "hidden_characters.hpp"

namespace zelcomputers {
namespace {

// Writes the highest digit first and keeps leading zeros, so 9 in two digits gives 09; bits above
// the requested digits are dropped.
void append_hex(std::string &out, const char *prefix, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// One character of UTF-8: its code point and its bytes; length 0 when
// the bytes at that place are not well-formed UTF-8.
struct Character {
    char32_t point = 0;
    std::size_t length = 0;
};

// The caller must pass a place inside the text, because the lead byte is read unchecked.
Character decode(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t point;
    // Leads 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong
    // forms, so two-byte characters need no overlong test below.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07;
    else
        return {};
    // A character cut off by the end of the text stops here, before the loop would read past it.
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        // For E2 82 AC the point goes from 0x2 to 0x82 to 0x20AC.
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    // Refusing surrogates also keeps json_string reversible: ED B2 80 would decode to U+DC80, the
    // very escape that stands for a lone byte 0x80.
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (overlong || surrogate || point > 0x10FFFF)
        return {};
    return {point, length};
}

// Tests the code point, not a byte, since 0x80 to 0x9F also occur as continuation bytes inside
// ordinary characters.
bool is_control(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// Columns a terminal gives text made by terminal_text: one per character.
std::size_t columns(std::string_view shown)
{
    // Counts the bytes that are not continuation bytes, which is one per character because
    // terminal_text leaves only well-formed UTF-8.
    return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

std::string terminal_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Character c = decode(bytes, at);
        if (c.length > 0 && !is_control(c.point) && !hides_text(c.point)) {
            out.append(bytes.substr(at, c.length));
            at += c.length;
            continue;
        }
        // Escapes all bytes of a refused character, so U+0085 shows as \xc2\x85, but just one byte
        // of an ill-formed sequence, so a good character right after it still shows.
        for (const std::size_t end = at + std::max<std::size_t>(c.length, 1); at < end; ++at)
            append_hex(out, "\\x", static_cast<unsigned char>(bytes[at]), 2);
    }
    return out;
}

std::string json_string(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const Character c = decode(bytes, at);
        if (c.length == 0) {
            append_hex(out, "\\udc", static_cast<unsigned char>(bytes[at++]), 2);
            continue;
        }
        if (c.point == '"' || c.point == '\\') {
            out += '\\';
            out += static_cast<char>(c.point);
        } else if (is_control(c.point) || (hides_text(c.point) && c.point < 0x10000)) {
            append_hex(out, "\\u", static_cast<unsigned>(c.point), 4);
        } else if (hides_text(c.point)) { // as its UTF-16 surrogate pair
            const char32_t above = c.point - 0x10000;
            append_hex(out, "\\u", static_cast<unsigned>(0xD800 + (above >> 10)), 4);
            append_hex(out, "\\u", static_cast<unsigned>(0xDC00 + (above & 0x3FF)), 4);
        } else {
            out.append(bytes.substr(at, c.length));
        }
        at += c.length;
    }
    return out += '"';
}

namespace {

// Computers is a view of a list or a vector of computers.
template <class Computers>
void print_all(std::FILE *out, Format format, const Computers &computers)
{
    std::string text;
    switch (format) {
    case Format::text: {
        std::vector<std::string> ips;
        std::size_t width = 0;
        for (const zel::Computer &computer : computers) {
            ips.push_back(terminal_text(computer.ip));
            width = std::max(width, columns(ips.back()));
        }
        for (std::size_t i = 0; i < computers.size(); ++i) {
            text += ips[i];
            // Pads by columns, not bytes, so non-ASCII text lines up. The width is the maximum
            // over these same strings, so the unsigned subtraction cannot wrap; 7 columns beside a
            // widest of 10 get 5 spaces.
            text.append(width - columns(ips[i]) + 2, ' ');
            text += terminal_text(computers[i].name);
            text += '\n';
        }
        break;
    }
    case Format::tsv: {
        std::ostringstream lines;
        for (const zel::Computer &computer : computers)
            lines << computer << '\n';
        text = std::move(lines).str();
        break;
    }
    case Format::json:
        // Without this case an empty list would print its brackets on two lines.
        if (computers.empty()) {
            text = "[]\n";
            break;
        }
        text = "[\n";
        for (std::size_t i = 0; i < computers.size(); ++i) {
            text += "  {\"ip\": ";
            text += json_string(computers[i].ip);
            text += ", \"name\": ";
            text += json_string(computers[i].name);
            // JSON allows no comma after the last element.
            text += i + 1 < computers.size() ? "},\n" : "}\n";
        }
        text += "]\n";
        break;
    }
    // Write errors show on the stream and are reported before exit.
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace

void print_computers(std::FILE *out, Format format, zel::ComputerView computers)
{
    print_all(out, format, computers);
}

void print_computers(std::FILE *out, Format format, const std::vector<zel::Computer> &computers)
{
    print_all(out, format, computers);
}

} // namespace zelcomputers
