#include "formats.hpp"

#include <algorithm>

#include "list_file.hpp"

namespace zelcomputers {
namespace {

void append_hex(std::string &out, const char *prefix, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// Length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t utf8_length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length;
    unsigned point;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    const bool c1 = point >= 0x80 && point <= 0x9F;
    return overlong || surrogate || c1 || point > 0x10FFFF ? 0 : length;
}

// Columns a terminal gives text made by terminal_text: one per character.
std::size_t columns(std::string_view shown)
{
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
        const unsigned byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += bytes[at++];
        } else if (const std::size_t length = byte >= 0x80 ? utf8_length(bytes, at) : 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            append_hex(out, "\\x", byte, 2);
            ++at;
        }
    }
    return out;
}

std::string json_string(std::string_view bytes)
{
    std::string out = "\"";
    for (char c : bytes) {
        const unsigned byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                append_hex(out, "\\u", byte, 4);
            else if (byte < 0x80)
                out += c;
            else // the Latin-1 code point, in UTF-8
                out += static_cast<char>(0xC0 | byte >> 6), out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out += '"';
}

void print_computers(std::FILE *out, Format format, const std::vector<zel::Computer> &computers)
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
            text.append(width - columns(ips[i]) + 2, ' ');
            text += terminal_text(computers[i].name);
            text += '\n';
        }
        break;
    }
    case Format::tsv:
        for (const zel::Computer &computer : computers)
            append_line(text, computer);
        break;
    case Format::json:
        if (computers.empty()) {
            text = "[]\n";
            break;
        }
        text = "[\n";
        for (std::size_t i = 0; i < computers.size(); ++i) {
            text += "  {\"ip\": " + json_string(computers[i].ip) +
                    ", \"name\": " + json_string(computers[i].name) + "}";
            text += i + 1 < computers.size() ? ",\n" : "\n";
        }
        text += "]\n";
        break;
    }
    // Write errors show on the stream and are reported before exit.
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace zelcomputers
