/*
 * Renders computers as aligned text, tab-separated lines or JSON, and makes arbitrary bytes
 * presentable in the first and last of these. Both escaping functions walk the bytes with decode,
 * which gives a character and its length, or length 0 where there is none; they differ in how they
 * write what cannot stand as it is. Both print_computers overloads share one template, which
 * builds the whole output in memory before writing it.
 */
#include "formats.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

#include "utf8.hpp"

namespace zelcomputers {
namespace {

using zel::format::Character;
using zel::format::decode;
using zel::format::hides_text;
using zel::format::is_control;

// Writes exactly the given number of digits, highest first, keeping leading zeros: 0x1b with 2
// digits gives '1' at shift 4, then 'b' at shift 0.
void append_hex(std::string &out, const char *prefix, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// Columns a terminal gives text made by terminal_text: one per character.
std::size_t columns(std::string_view shown)
{
    // Skips UTF-8 continuation bytes, those of the form 10xxxxxx, so the two bytes c3 a9 count as
    // one column.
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
        if (c.length > 0 && !zel::format::shown_escaped(c.point)) {
            out.append(bytes.substr(at, c.length));
            at += c.length;
            continue;
        }
        // Escapes every byte of a character that must not be shown, or a single byte where none
        // decodes. The minimum of 1 keeps the loop moving, and decoding resumes at the next byte.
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
        // The addresses are escaped in a first pass because the width of the widest must be known
        // before any line is padded.
        std::vector<std::string> ips;
        std::size_t width = 0;
        for (const zel::Computer &computer : computers) {
            ips.push_back(terminal_text(computer.ip));
            width = std::max(width, columns(ips.back()));
        }
        for (std::size_t i = 0; i < computers.size(); ++i) {
            text += ips[i];
            text.append(width - columns(ips[i]) + 2, ' ');
            text += terminal_text(computers[i].name);
            text += '\n';
        }
        break;
    }
    case Format::tsv: {
        std::ostringstream lines;
        // Uses the library's own stream output for a computer, with no escaping added here.
        for (const zel::Computer &computer : computers)
            lines << computer << '\n';
        text = std::move(lines).str();
        break;
    }
    case Format::json:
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
            // JSON allows no comma after the last element, so only the earlier ones get one.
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
