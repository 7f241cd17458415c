#include "list_file.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

#include "ZelCommon.h"
#include "failure.hpp"

namespace zelcomputers {
namespace {

namespace format = zel::format;
constexpr auto npos = std::string_view::npos;
constexpr char tab = format::kFieldSeparator;

// A line of the file: its text, then the CRs and the LF (if any) that the
// reader takes for its line end.
struct Line {
    std::string_view text;
    std::size_t crs;
    bool has_lf;
};

// The line end is what ZelChomp removes, as the reader removes it.
Line parts_of(std::string_view line)
{
    thread_local std::string scratch;
    const bool has_lf = !line.empty() && line.back() == '\n';
    const std::size_t end = format::line_end_bytes(line, scratch);
    const std::size_t crs = end - std::min<std::size_t>(end, has_lf ? 1 : 0);
    return Line{line.substr(0, line.size() - end), crs, has_lf};
}

// Calls visit(number, line) for each line, its LF included.
template <class Visit>
void each_line(std::string_view bytes, Visit &&visit)
{
    for (std::size_t number = 1; !bytes.empty(); ++number) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t size = lf == npos ? bytes.size() : lf + 1;
        visit(number, bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
}

// The line end a rewrite writes, and the first line that has it, for
// naming a line that does not.
struct LineEnds {
    LineEnd style = LineEnd::lf;
    std::size_t first = 0;
};

LineEnds line_ends_of(std::string_view bytes)
{
    std::size_t lf = 0, crlf = 0, first_lf = 0, first_crlf = 0;
    each_line(bytes, [&](std::size_t number, std::string_view line) {
        const Line parts = parts_of(line);
        if (!parts.has_lf)
            return;
        if (parts.crs == 0)
            first_lf = lf++ == 0 ? number : first_lf;
        else
            first_crlf = crlf++ == 0 ? number : first_crlf;
    });
    return crlf > lf ? LineEnds{LineEnd::crlf, first_crlf} : LineEnds{LineEnd::lf, first_lf};
}

// Why a line would not be written back as it stands (the rewrite writes
// each computer as IP address, TAB, name and the file's line end), or
// nothing when it would.
std::optional<std::string> oddity(const Line &line, const LineEnds &ends)
{
    const std::string_view text = line.text;
    if (text.find('\0') != npos)
        return "a NUL byte";
    if (text.empty())
        return "a blank line";
    if (text.find_first_not_of(tab) == npos)
        return "TABs only";
    if (text.front() == tab)
        return "a TAB at the start";
    const std::optional<format::Fields> fields = format::split_fields(text);
    if (!fields)
        return text.back() == tab ? "one field and a TAB at the end" : "one field, no TAB";
    const std::size_t name_at = static_cast<std::size_t>(fields->name.data() - text.data());
    const std::string_view after = text.substr(name_at + fields->name.size());
    if (after.find_first_not_of(tab) != npos)
        return "more than two fields";
    if (!after.empty())
        return "a TAB at the end";
    if (name_at > fields->ip.size() + 1)
        return "several TABs between the fields";
    if (!line.has_lf)
        return line.crs > 0 ? "a CR without LF at the end of the file"
                            : "no line end at the end of the file";
    if (line.crs == (ends.style == LineEnd::crlf ? 1u : 0u))
        return std::nullopt;
    if (ends.style == LineEnd::lf)
        return joined("mixed line ends: CR LF here, LF alone on line ", std::to_string(ends.first));
    if (line.crs == 0)
        return joined("mixed line ends: LF alone here, CR LF on line ", std::to_string(ends.first));
    return "more than one CR before the LF";
}

// How many bytes of byte-order marks text starts with, one after another.
std::size_t marks_at_start(std::string_view text)
{
    std::size_t skip = 0;
    while (text.substr(skip, byte_order_mark.size()) == byte_order_mark)
        skip += byte_order_mark.size();
    return skip;
}

// Makes the list what its rewrite reads back as. The texts are the
// list's own, changed in place, and only ever shortened.
void make_rewritable(ZelComputerList &list)
{
    // The reader takes a name's trailing CRs for the line end.
    for (std::int32_t i = 0; i < list.count; ++i)
        ZelChomp(list.items[i]->name);
    // The first line written must not start with a byte-order mark (after
    // leading TABs the reader took one for an IP address's start).
    for (std::int32_t i = 0; i < list.count; ++i) {
        char *const ip = list.items[i]->ip;
        if (*list.items[i]->name == '\0')
            continue;
        std::string_view rest = ip;
        rest.remove_prefix(marks_at_start(rest));
        std::memmove(ip, rest.data(), rest.size() + 1);
        if (!rest.empty())
            break;
    }
}

} // namespace

std::string at_line(const std::string &label, const LineNote &line)
{
    return joined(label, ":", std::to_string(line.line), ": ", line.what);
}

std::string mark_warning(const std::string &label)
{
    return joined(label, ": starts with a byte-order mark (EF BB BF), which the list reads as "
                         "part of the first IP address");
}

Survey survey(std::string_view bytes)
{
    Survey result;
    result.byte_order_mark = bytes.substr(0, byte_order_mark.size()) == byte_order_mark;
    const LineEnds ends = line_ends_of(bytes);
    result.line_end = ends.style;
    each_line(bytes, [&](std::size_t number, std::string_view line) {
        // The reader takes a line in pieces, each a line of its own, and
        // stops at the piece after the last computer it keeps.
        std::size_t written = 0; // its computers that a rewrite can write
        bool dropped = false;
        for (std::string_view rest = line; !rest.empty();) {
            const std::string_view piece = format::next_piece(rest);
            rest.remove_prefix(piece.size());
            format::LineBuffer buffer;
            const std::optional<format::Fields> fields =
                format::split_fields(format::piece_text(piece, buffer));
            if (!fields)
                continue;
            if (result.computers == max_computers) {
                dropped = true;
                continue;
            }
            ++result.computers;
            written += fields->name.find_first_not_of('\r') != npos;
        }

        const Line parts = parts_of(line);
        std::optional<std::string> odd;
        if (parts.text.size() > max_line_bytes)
            odd = joined("longer than ", std::to_string(max_line_bytes), " bytes");
        else if (dropped)
            odd = joined("past the ", std::to_string(max_computers), "th computer");
        if (odd && !result.first_lost)
            result.first_lost = LineNote{number, *odd};
        if (!odd && number == 1 && result.byte_order_mark)
            odd = "a byte-order mark";
        if (!odd)
            odd = oddity(parts, ends);
        if (odd) {
            if (!result.first_odd)
                result.first_odd = LineNote{number, *odd};
            ++(written > 0 ? result.lines_changed : result.lines_gone);
        }
    });
    return result;
}

ListFile read_list_file(std::string_view bytes, std::FILE *stream, bool normalize)
{
    bool mark_dropped = false;
    if (normalize && bytes.substr(0, byte_order_mark.size()) == byte_order_mark) {
        // The list is read from after the mark, and after any mark that
        // follows it, which would be the first IP address's start again.
        const std::size_t skip = marks_at_start(bytes);
        for (std::size_t i = 0; i < skip; ++i)
            std::fgetc(stream);
        bytes.remove_prefix(skip);
        mark_dropped = true;
    }
    Survey found = survey(bytes);
    zel::ComputerList list = zel::ComputerList::read(stream);
    // The stream must have given what the bytes hold; and a file called
    // lossless is its lines' bytes, not one more or less.
    std::size_t line_bytes = 0;
    for (const zel::Computer &computer : list)
        line_bytes += computer.ip.size() + 1 + computer.name.size() +
                      (found.line_end == LineEnd::crlf ? 2 : 1);
    if (list.size() != found.computers || (!found.first_odd && line_bytes != bytes.size()))
        throw Failure{trouble, "the list read is not what the file holds (did it change "
                               "meanwhile?); nothing written"};
    if (normalize && list.get() != nullptr)
        make_rewritable(*list.get());
    return ListFile{std::move(found), std::move(list), mark_dropped};
}

std::string rewrite(const zel::ComputerList &list, LineEnd end)
{
    // The line is the list's own (IP address, TAB, name); its end and
    // which computers have one are the file's, which ComputerList::write
    // does not know: it ends every line in LF and writes every computer.
    std::ostringstream text;
    for (const zel::Computer &computer : list.view())
        if (!computer.name.empty() && !computer.ip.empty()) // else a line the reader skips
            text << computer << (end == LineEnd::crlf ? "\r\n" : "\n");
    return std::move(text).str();
}

} // namespace zelcomputers
