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

// The line end a rewrite writes, and the first line that has it, for
// naming a line that does not.
struct LineEnds {
    LineEnd style = LineEnd::lf;
    std::size_t first = 0;
};

// Why a line would not be written back as it stands (the rewrite writes
// each computer as IP address, TAB, name and the file's line end), or
// nothing when it would.
std::optional<std::string> oddity(const zel::survey::Line &line, const LineEnds &ends)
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

// What a line is that the list does not keep as written, after "its line
// N would be".
std::string lost_words(zel::survey::Kind kind)
{
    switch (kind) {
    case zel::survey::Kind::long_line: return joined("longer than ", std::to_string(max_line_bytes), " bytes");
    case zel::survey::Kind::past_limit: return joined("past the ", std::to_string(max_computers), "th computer");
    default: return "cut at a NUL byte";
    }
}

// What of a line a rewrite does not write, beside its reason: the bytes
// after a NUL, the fields after the last name, the CRs that end a name, a
// computer whose name is CRs alone, or a skipped line's text.
std::string lost_text(const zel::survey::Line &line, std::size_t written)
{
    const std::string_view text = line.text;
    std::string lost;
    const auto add = [&lost](const std::string &what) { lost += lost.empty() ? what : "; " + what; };
    if (const std::size_t nul = text.find('\0'); nul != npos)
        add(joined(plural(text.size() - nul, "byte", "bytes"), " from the NUL on"));
    if (line.computers.empty()) {
        if (const std::size_t from = text.find_first_not_of(tab); from != npos && lost.empty())
            add(joined("its text, ", plural(text.size() - from, "byte", "bytes")));
    } else {
        const zel::survey::Computer &last = line.computers.back();
        const auto end = static_cast<std::size_t>(last.name.data() + last.name.size() - text.data());
        if (const std::size_t extra = text.find_first_not_of(tab, end);
            extra != npos && text.find('\0') == npos)
            add(joined("the fields after the name, ", in_quotes(text.substr(extra))));
        if (written < line.computers.size())
            add(plural(line.computers.size() - written, "computer whose name is CRs alone",
                       "computers whose names are CRs alone"));
        else if (std::any_of(line.computers.begin(), line.computers.end(),
                             [](const zel::survey::Computer &c) { return c.name.back() == '\r'; }))
            add("the CRs that end a name");
    }
    return lost.empty() ? "" : joined(" (lost: ", lost, ")");
}

} // namespace

std::string at_line(const std::string &label, const LineNote &line)
{
    return joined(label, ":", std::to_string(line.line), ": ", line.what);
}

std::string mark_warning(const std::string &label)
{
    // The survey's own finding, on a file of the mark alone.
    return zel::survey::compiler_style(label, zel::survey::findings(byte_order_mark).front());
}

namespace {

// The survey's lines and findings, as the tool's commands need them.
class Account final : public zel::survey::Observer {
public:
    Survey result;

    void begin(LineEnd style, std::size_t first) override { ends_ = LineEnds{style, first}; }

    void finding(const zel::survey::Finding &finding) override
    {
        if (!zel::survey::is_loss(finding.kind))
            return;
        if (!result.first_lost)
            result.first_lost = LineNote{finding.line, lost_words(finding.kind)};
        result.lost.push_back(finding);
    }

    void line(const zel::survey::Line &line) override
    {
        // Its computers that a rewrite can write.
        const std::size_t written = static_cast<std::size_t>(
            std::count_if(line.computers.begin(), line.computers.end(),
                          [](const zel::survey::Computer &c) { return c.name.find_first_not_of('\r') != npos; }));
        std::optional<std::string> odd;
        if (line.text.size() > max_line_bytes)
            odd = joined("longer than ", std::to_string(max_line_bytes), " bytes, read as ",
                         plural(line.computers.size(), "computer", "computers"));
        else if (line.dropped)
            odd = joined("past the ", std::to_string(max_computers), "th computer");
        if (!odd && line.number == 1 && result.byte_order_mark)
            odd = "a byte-order mark";
        if (!odd)
            odd = oddity(line, ends_);
        if (!odd)
            return;
        if (!result.first_odd)
            result.first_odd = LineNote{line.number, *odd};
        ++(written > 0 ? result.lines_changed : result.lines_gone);
        const bool past_limit = line.dropped && line.computers.empty();
        note_rewritten(line.number, past_limit ? *odd : joined(*odd, lost_text(line, written)),
                       written, past_limit);
    }

private:
    // The lines from the first past the list's limit on, which the reader
    // never reaches, are one note.
    void note_rewritten(std::size_t number, const std::string &odd, std::size_t written,
                        bool past_limit)
    {
        if (past_first_ != 0) {
            if (!past_named_) {
                ++result.lines_not_named;
                return;
            }
            result.rewritten.back().what =
                joined(past_what_, ", and ", plural(number - past_first_, "line", "lines"),
                       " after it, up to line ", std::to_string(number), ": left out");
            return;
        }
        if (past_limit) {
            past_first_ = number;
            past_what_ = odd;
        }
        // A file of millions of odd lines (blank ones, say) must not cost a
        // note each: past the first ones they are only counted.
        if (result.rewritten.size() == max_named_lines) {
            ++result.lines_not_named;
            return;
        }
        past_named_ = past_limit;
        result.rewritten.push_back(LineNote{
            number, joined(odd, written > 0 ? ": rewritten as " : ": left out",
                           written > 0 ? plural(written, "computer", "computers") : "")});
    }

    LineEnds ends_;
    std::size_t past_first_ = 0;
    bool past_named_ = false;
    std::string past_what_;
};

} // namespace

Survey survey(std::string_view bytes)
{
    Account account;
    account.result.byte_order_mark = bytes.substr(0, byte_order_mark.size()) == byte_order_mark;
    const zel::survey::Summary summary = zel::survey::survey(bytes, account);
    account.result.computers = summary.computers;
    account.result.line_end = summary.line_end;
    return std::move(account.result);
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
