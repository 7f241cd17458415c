#include "list_file.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "failure.hpp"
#include "platform.hpp"

namespace zelcomputers {
namespace {

// A piece as ZelCommon's line-end removal and the tokenizer see it: up to
// its first NUL, without its trailing CRs and LFs.
std::string_view text_of(std::string_view piece)
{
    piece = piece.substr(0, piece.find('\0'));
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r'))
        piece.remove_suffix(1);
    return piece;
}

std::size_t field_count(std::string_view text)
{
    std::size_t fields = 0;
    bool in_field = false;
    for (char c : text) {
        if (c == '\t')
            in_field = false;
        else if (!in_field)
            in_field = true, ++fields;
    }
    return fields;
}

// Why a line the list keeps would not be written back as it stands, or
// nothing when it would.
std::optional<std::string> oddity(std::string_view line)
{
    const bool has_end = !line.empty() && line.back() == '\n';
    std::string_view body = has_end ? line.substr(0, line.size() - 1) : line;
    if (body.find('\0') != std::string_view::npos)
        return "a NUL byte";
    if (body.find_first_not_of('\r') == std::string_view::npos)
        return "a blank line";
    if (body.back() == '\r')
        return "a CR line end";
    if (body.find_first_not_of('\t') == std::string_view::npos)
        return "TABs only";
    if (body.front() == '\t')
        return "a TAB at the start";
    const std::size_t fields = field_count(body);
    if (fields == 1)
        return "one field, no TAB";
    if (fields > 2)
        return "more than two fields";
    if (body.back() == '\t')
        return "a TAB at the end";
    if (body.find("\t\t") != std::string_view::npos)
        return "several TABs between the fields";
    if (!has_end)
        return "no line end at the end of the file";
    return std::nullopt;
}

} // namespace

Survey survey(std::string_view bytes)
{
    Survey result;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        const std::string_view line = bytes.substr(at, next - at);
        at = next;
        const std::size_t number = ++result.lines;

        // The reader takes a line in pieces of at most 4095 bytes, each a
        // line of its own, and drops every computer after the 4096th.
        std::size_t kept = 0;
        bool dropped = false;
        for (std::size_t piece = 0; piece < line.size(); piece += max_line_bytes) {
            if (field_count(text_of(line.substr(piece, max_line_bytes))) < 2)
                continue;
            if (result.computers == max_computers)
                dropped = true;
            else
                ++result.computers, ++kept;
        }

        // Its line end aside, a longer line is cut into computers of its pieces.
        const std::size_t last = line.find_last_not_of("\r\n");
        const std::size_t length = last == std::string_view::npos ? 0 : last + 1;
        std::optional<std::string> lost;
        if (length > max_line_bytes)
            lost = "longer than " + std::to_string(max_line_bytes) + " bytes";
        else if (dropped)
            lost = "past the " + std::to_string(max_computers) + "th computer";
        if (lost && !result.first_lost)
            result.first_lost = LineNote{number, *lost};

        const std::optional<std::string> odd = lost ? lost : oddity(line);
        if (odd) {
            if (!result.first_odd)
                result.first_odd = LineNote{number, *odd};
            ++(kept > 0 ? result.lines_changed : result.lines_gone);
        }
    }
    return result;
}

void append_line(std::string &text, const zel::Computer &computer)
{
    text += computer.ip;
    text += '\t';
    text += computer.name;
    text += '\n';
}

std::string rewrite(const zel::ComputerList &list)
{
    std::string text;
    for (const zel::Computer &computer : list)
        append_line(text, computer);
    return text;
}

std::optional<LineNote> rewrite_difference(std::string_view original,
                                           const zel::ComputerList &list,
                                           const Survey &survey)
{
    const std::string rewritten = rewrite(list);
    if (rewritten == original)
        return std::nullopt;
    if (survey.first_odd)
        return survey.first_odd;
    // The survey saw nothing odd, yet the list differs (a line the reader
    // could not make a computer of): name where the bytes part.
    std::size_t same = 0;
    while (same < original.size() && same < rewritten.size() && original[same] == rewritten[same])
        ++same;
    std::size_t line = 1;
    for (std::size_t i = 0; i < same && i < original.size(); ++i)
        line += original[i] == '\n';
    return LineNote{line, "not in the list as read"};
}

} // namespace zelcomputers
