// inet_pton; on Windows winsock2.h must come before windows.h, which the
// library's headers include.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "list_survey.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "list_format.hpp"
#include "utf8.hpp"

namespace zel::survey {
namespace {

namespace format = zel::format;
constexpr auto npos = std::string_view::npos;
constexpr char tab = format::kFieldSeparator;
constexpr std::size_t max_computers = static_cast<std::size_t>(format::kMaxListItems);
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A text as a message quotes it: its first bytes, cut where a character
// starts, when it is long.
std::string quoted(std::string_view text)
{
    constexpr std::size_t most = 40;
    if (text.size() <= most)
        return std::string("'") + std::string(text) + "'";
    // Steps back over UTF-8 continuation bytes (10xxxxxx). With a two-byte character at bytes 39
    // and 40, text[40] is a continuation byte, so cut becomes 39 and the character is left out
    // whole.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string("'") + std::string(text.substr(0, cut)) + "...'";
}

// "1 line", "2 lines".
std::string plural(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Folds only ASCII A to Z, whatever the locale; bytes of multi-byte characters pass unchanged. The
// result is the key of names_.
std::string folded(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string hex_byte(unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0xF];
}

std::string code_point(char32_t point)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "U+";
    // Starting at shift 12 gives four digits, at shift 20 six: 0x200B becomes U+200B and 0xE0001
    // becomes U+0E0001.
    for (int shift = point > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        out += digits[(point >> shift) & 0xF];
    return out;
}

// The first field of a text: after its leading TABs, up to the next.
std::string_view first_field(std::string_view text)
{
    // A text that is empty or all TABs finds npos; the min turns that into its whole size, since
    // remove_prefix must not go past the end.
    text.remove_prefix(std::min(text.find_first_not_of(tab), text.size()));
    return text.substr(0, text.find(tab));
}

// A line and its end as the reader takes them: the end is what ZelChomp
// removes.
struct Parts {
    std::string_view text;
    // What ZelChomp removed besides the final LF: 1 for a line ending in CR LF, 0 for LF alone.
    std::size_t crs;
    bool has_lf;
};

Parts parts_of(std::string_view line, std::string &scratch)
{
    const bool has_lf = !line.empty() && line.back() == '\n';
    const std::size_t end = format::line_end_bytes(line, scratch);
    // The min keeps the subtraction from wrapping below zero should ZelChomp take nothing off a
    // line that has an LF.
    const std::size_t crs = end - std::min<std::size_t>(end, has_lf ? 1 : 0);
    return Parts{line.substr(0, line.size() - end), crs, has_lf};
}

// Calls visit(number, line) for each line, its LF included.
template <class Visit>
void each_line(std::string_view bytes, Visit &&visit)
{
    // Numbers start at 1. A last line without an LF is still visited, while a final LF starts no
    // further line: "a\nb" and "a\nb\n" both give two visits, and empty input gives none.
    for (std::size_t number = 1; !bytes.empty(); ++number) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t size = lf == npos ? bytes.size() : lf + 1;
        visit(number, bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
}

// How many lines end each way, and the number of the first such line, 0 while there is none.
struct LineEnds {
    std::size_t lf = 0, crlf = 0, first_lf = 0, first_crlf = 0;
};

// What a line of size bytes, read as pieces that give these computers,
// becomes.
std::string long_line_message(std::size_t size, std::size_t pieces, const std::vector<Computer> &computers)
{
    std::string message = std::string("longer than ") + std::to_string(format::kMaxLineBytes) + " bytes (" +
                          std::to_string(size) + "): the library reads it as " + std::to_string(pieces) +
                          " pieces of at most " + std::to_string(format::kMaxLineBytes) + " bytes, ";
    if (computers.empty())
        return message + "which give no computer";
    message += std::string("which give ") + plural(computers.size(), "computer", "computers") + ": ";
    // Only the first three names are quoted, so a line that gives 5 computers ends its message
    // with " and 2 more".
    constexpr std::size_t named = 3;
    for (std::size_t i = 0; i < std::min(named, computers.size()); ++i)
        message += (i > 0 ? ", " : "") + quoted(computers[i].name);
    if (computers.size() > named)
        message += std::string(" and ") + std::to_string(computers.size() - named) + " more";
    return message;
}

bool is_address(std::string_view ip, std::string &scratch)
{
    // inet_pton needs a NUL-terminated string, which a view into the file is not. A field never
    // holds a NUL, so the copy is not read short. The 16 bytes have room for an IPv6 address, the
    // larger of the two.
    scratch.assign(ip);
    unsigned char address[16];
    return inet_pton(AF_INET, scratch.c_str(), address) == 1 ||
           inet_pton(AF_INET6, scratch.c_str(), address) == 1;
}

// Surveys one file's bytes in two passes: the first counts line ends, the second cuts each line as
// the reader would, tells the observer of it and checks its computers against those before.
// Nothing is reset between runs, so one object serves one run, and the bytes must stay in place
// throughout, because ips_ and the computers hold views into them.
class Surveyor {
public:
    explicit Surveyor(Observer &observer) : observer_(observer) {}

    Summary run(std::string_view bytes)
    {
        summary_.byte_order_mark = bytes.substr(0, byte_order_mark.size()) == byte_order_mark;
        // This pass must be complete before the first line is reported: begin announces the
        // prevailing line end, and check_line_end quotes the totals.
        each_line(bytes, [this](std::size_t number, std::string_view line) {
            const Parts parts = parts_of(line, scratch_);
            // An unended last line counts for neither kind.
            if (!parts.has_lf)
                return;
            // The right side is evaluated first, so only the line that finds the count at 0 stores
            // its number; later ones store the old value back.
            if (parts.crs == 0)
                ends_.first_lf = ends_.lf++ == 0 ? number : ends_.first_lf;
            else
                ends_.first_crlf = ends_.crlf++ == 0 ? number : ends_.first_crlf;
        });
        summary_.line_end = ends_.crlf > ends_.lf ? LineEnd::crlf : LineEnd::lf;
        observer_.begin(summary_.line_end,
                        summary_.line_end == LineEnd::crlf ? ends_.first_crlf : ends_.first_lf);
        each_line(bytes, [this](std::size_t number, std::string_view line) {
            visit(number, line);
            summary_.lines = number;
        });
        // Told once, after all lines, because the number dropped and the last line concerned are
        // known only then. The finding sits on the first dropped line and relates to the last.
        if (dropped_ > 0)
            tell(Kind::past_limit, summary_.first_dropped, summary_.last_dropped,
                 std::string("past the ") + std::to_string(max_computers) + "th computer: " +
                     plural(dropped_, "computer", "computers") +
                     (summary_.first_dropped == summary_.last_dropped
                          ? ", on this line,"
                          : std::string(", on lines ") + std::to_string(summary_.first_dropped) + " to " +
                                std::to_string(summary_.last_dropped) + ",") +
                     " dropped");
        return summary_;
    }

private:
    void tell(Kind kind, std::size_t line, std::size_t related, std::string message)
    {
        // The severity comes from the kind's own entry, so the summary's totals and the findings
        // handed out cannot disagree.
        const Severity severity = info_of(kind).severity;
        ++(severity == Severity::error ? summary_.errors : summary_.warnings);
        observer_.finding(Finding{kind, severity, line, related, std::move(message)});
    }

    void visit(std::size_t number, std::string_view line);
    void check_computer(const Computer &computer, std::string_view after_name);
    void check_text(const Computer &computer, const char *what, std::string_view text);
    void check_line_end(std::size_t number, const Parts &parts);

    Observer &observer_;
    Summary summary_;
    LineEnds ends_;
    // Counts computers, not lines: one long line can drop several.
    std::size_t dropped_ = 0;
    bool mixed_told_ = false;
    std::vector<Computer> computers_; // the line's
    // Runs parallel to computers_: entry i is what follows the name of computer i in its piece's
    // text, where a third field would be.
    std::vector<std::string_view> after_names_;
    // The line that first held each IP address, keyed by views into the surveyed bytes.
    std::unordered_map<std::string_view, std::size_t> ips_;
    // Owns its keys, since a folded name is a new string that exists nowhere in the file.
    std::unordered_map<std::string, std::size_t> names_; // folded
    std::string scratch_;
};

// Repeats the reader's work on one line, piece by piece, then reports the line and what is wrong
// with it. Whatever is kept past a piece is a view into the file, not into the piece's buffer.
void Surveyor::visit(std::size_t number, std::string_view line)
{
    const Parts parts = parts_of(line, scratch_);
    // Taken before the pieces are read, so the line where the first computer is dropped still gets
    // its checks; the lines after it are only passed to the observer.
    const bool reached = summary_.first_dropped == 0; // the reader reads this line
    computers_.clear();
    after_names_.clear();
    bool dropped = false;
    std::size_t pieces = 0;
    std::size_t first_nul = 0, lost = 0;
    std::optional<std::string_view> skipped; // the text of a piece with one field
    for (std::size_t at = 0; at < line.size();) {
        const std::string_view piece = format::next_piece(line.substr(at));
        ++pieces;
        // Lives for one piece only: text and the fields split from it point in here and must not
        // be kept.
        format::LineBuffer buffer;
        const std::string_view text = format::piece_text(piece, buffer);
        // The text is the piece's start: the same bytes in the file.
        const std::string_view in_file = line.substr(at, text.size());
        const std::size_t nul = piece.find('\0');
        if (nul != npos && reached) {
            // Both ends are clamped to the line's text, so its line end is not counted as lost.
            // For "a\0bc\n" the text is 4 bytes, from is 2 and to is 4: 2 bytes lost, and
            // first_nul is 2, counted from 1.
            const std::size_t from = std::min(at + nul + 1, parts.text.size());
            const std::size_t to = std::min(at + piece.size(), parts.text.size());
            first_nul = first_nul == 0 ? at + nul + 1 : first_nul;
            lost += to - std::min(from, to);
        }
        at += piece.size();
        // Splits the view, bounded by its length. The overload for a whole LineBuffer needs every
        // byte set, and piece_text sets only the piece and its NUL.
        const std::optional<format::Fields> fields = format::split_fields(text);
        if (!fields) {
            // Empty pieces and those of TABs alone are passed over, so a blank line causes no
            // finding. Only the first piece with a lone field is kept.
            if (!skipped && text.find_first_not_of(tab) != npos)
                skipped = in_file;
            continue;
        }
        // Tested before the computer is recorded, so computers_ and the lookup maps hold only
        // computers that the list keeps.
        if (summary_.computers == max_computers) {
            dropped = true;
            ++dropped_;
            summary_.first_dropped = summary_.first_dropped == 0 ? number : summary_.first_dropped;
            summary_.last_dropped = number;
            continue;
        }
        ++summary_.computers;
        const auto offset = [&](std::string_view field) {
            return static_cast<std::size_t>(field.data() - text.data());
        };
        const std::size_t name_at = offset(fields->name);
        computers_.push_back(Computer{number, in_file.substr(offset(fields->ip), fields->ip.size()),
                                      in_file.substr(name_at, fields->name.size())});
        after_names_.push_back(in_file.substr(name_at + fields->name.size()));
    }
    // Sent for every line, dropped ones included, and before any finding on it; LossCounter
    // depends on that order.
    observer_.line(Line{number, parts.text, parts.crs, parts.has_lf, computers_, dropped});
    if (!reached)
        return;

    if (number == 1 && summary_.byte_order_mark)
        tell(Kind::bom, number, 0,
             "starts with a byte-order mark (EF BB BF), which the list reads as part of the "
             "first IP address");
    // Measured without the line end: a text of exactly kMaxLineBytes leaves just its line end to
    // the next piece, which gives no computer, so nothing is split.
    const bool long_line = parts.text.size() > format::kMaxLineBytes;
    if (long_line)
        tell(Kind::long_line, number, 0, long_line_message(parts.text.size(), pieces, computers_));
    if (first_nul > 0)
        tell(Kind::nul, number, 0,
             std::string("a NUL byte at byte ") + std::to_string(first_nul) + " ends the line's text" +
                 (lost == 0 ? std::string()
                            : std::string(": the ") + plural(lost, "byte", "bytes") + " after it " +
                                  (lost == 1 ? "is" : "are") + " not read"));
    // For a long line the message above already says what its pieces give.
    if (skipped && !long_line)
        tell(Kind::fields, number, 0,
             skipped->find(tab) == npos
                 ? "one field, no TAB: the line is skipped"
                 : std::string("one field, ") + quoted(first_field(*skipped)) +
                       ", and no second: the line is skipped");
    // In the order they stand, since each computer is compared with those already entered,
    // including earlier ones from this same line.
    for (std::size_t i = 0; i < computers_.size(); ++i)
        check_computer(computers_[i], after_names_[i]);
    check_line_end(number, parts);
}

// Compares the computer with those entered before it and enters it only afterwards, so it never
// matches itself, even when its name equals its own IP address.
void Surveyor::check_computer(const Computer &computer, std::string_view after_name)
{
    const std::size_t line = computer.line;
    // after_name is empty or starts with the TAB that ended the name. TABs with nothing behind
    // them are no third field.
    const std::size_t extra_at = after_name.find_first_not_of(tab);
    if (extra_at != npos) {
        tell(Kind::extra_field, line, 0,
             std::string("a third field, ") + quoted(first_field(after_name.substr(extra_at))) + ", ignored");
    }
    const std::string name = folded(computer.name);
    if (const auto earlier = ips_.find(computer.ip); earlier != ips_.end())
        tell(Kind::duplicate_ip, line, earlier->second,
             std::string("the IP address ") + quoted(computer.ip) + " is line " +
                 std::to_string(earlier->second) +
                 "'s too: lookups by IP address and add reach only that one");
    if (const auto earlier = names_.find(name); earlier != names_.end())
        tell(Kind::same_name, line, earlier->second,
             std::string("the name ") + quoted(computer.name) + " is line " + std::to_string(earlier->second) +
                 "'s when A to Z are folded: only that one is found by name");
    // A lookup matches an IP address byte for byte, a name folded.
    if (const auto earlier = ips_.find(computer.name); earlier != ips_.end())
        tell(Kind::name_is_ip, line, earlier->second,
             std::string("the name ") + quoted(computer.name) + " is line " + std::to_string(earlier->second) +
                 "'s IP address: a lookup of it finds that computer first");
    else if (const auto named = names_.find(folded(computer.ip)); named != names_.end())
        tell(Kind::name_is_ip, line, named->second,
             std::string("the IP address ") + quoted(computer.ip) + " is line " +
                 std::to_string(named->second) + "'s name: a lookup of it finds that computer first");
    // emplace leaves an existing entry alone, so the maps keep the first line for each key and a
    // third duplicate is still reported against the first.
    ips_.emplace(computer.ip, line);
    names_.emplace(name, line);

    check_text(computer, "IP address", computer.ip);
    check_text(computer, "name", computer.name);
    if (!is_address(computer.ip, scratch_))
        tell(Kind::not_an_address, line, 0,
             quoted(computer.ip) + " is neither an IPv4 nor an IPv6 address");
}

// text must not be empty, as front and back are read at once; split_fields gives no empty field.
// Each sort of trouble is told at most once per field, for its first occurrence.
void Surveyor::check_text(const Computer &computer, const char *what, std::string_view text)
{
    const std::size_t line = computer.line;
    const std::string field = std::string("the ") + what + " " + quoted(text);
    // One finding even when there is a space at both ends; it then says "begins".
    if (text.front() == ' ' || text.back() == ' ')
        tell(Kind::spaces, line, 0,
             field + (text.front() == ' ' ? " begins" : " ends") +
                 " with a space, which is part of it");
    if (text.find('\r') != npos)
        tell(Kind::cr, line, 0, field + " holds a CR, which is part of it");
    std::optional<format::Character> hidden;
    std::optional<std::size_t> bad;
    // Goes on after the first trouble, as the field may hold both a hidden character and a bad
    // byte, and stops once it has one of each.
    for (std::size_t at = 0; at < text.size() && !(hidden && bad);) {
        const format::Character c = format::decode(text, at);
        // Length 0 means that no character could be decoded here. Stepping one byte keeps the loop
        // moving and lets it pick up again at the next good character.
        if (c.length == 0) {
            bad = bad ? bad : at;
            ++at;
            continue;
        }
        // A CR is left out because it has had its own finding above.
        if (!hidden && c.point != '\r' && format::shown_escaped(c.point))
            hidden = c;
        at += c.length;
    }
    if (hidden)
        tell(Kind::hidden, line, 0,
             field + " holds " + code_point(hidden->point) + ", which list shows escaped");
    // Counted from 1 for the reader of the message: a bad byte at offset 2 is called byte 3.
    if (bad)
        tell(Kind::not_utf8, line, 0,
             field + " is not UTF-8: byte " + std::to_string(*bad + 1) + " is " +
                 hex_byte(static_cast<unsigned char>(text[*bad])));
}

// Tells once per file that line ends are mixed, at the first checked line whose end is not the
// prevailing one, and relates it to the first line that has the prevailing end.
void Surveyor::check_line_end(std::size_t number, const Parts &parts)
{
    if (mixed_told_ || !parts.has_lf || ends_.lf == 0 || ends_.crlf == 0)
        return;
    const bool crlf = parts.crs > 0;
    if (crlf == (summary_.line_end == LineEnd::crlf))
        return;
    mixed_told_ = true;
    // With 5 CR LF lines and 2 ending in LF alone, here is 2 and there is 5: "LF alone here and on
    // 1 more line, CR LF on 5 lines".
    const std::size_t here = crlf ? ends_.crlf : ends_.lf;
    const std::size_t there = crlf ? ends_.lf : ends_.crlf;
    tell(Kind::cr, number, crlf ? ends_.first_lf : ends_.first_crlf,
         std::string("line ends mixed: ") + (crlf ? "CR LF" : "LF alone") +
             (here == 1 ? " on this line alone"
                        : std::string(" here and on ") + plural(here - 1, "more line", "more lines")) +
             std::string(", ") + (crlf ? "LF alone" : "CR LF") + " on " + plural(there, "line", "lines"));
}

class Collector final : public Observer {
public:
    void finding(const Finding &finding) override { found.push_back(finding); }
    std::vector<Finding> found;
};

// Counts each lost line once: a line's findings come after the line.
class LossCounter final : public Observer {
public:
    void line(const Line &line) override
    {
        // A line past the limit is lost whatever else it holds.
        if (line.dropped)
            count(line.number);
    }
    void finding(const Finding &finding) override
    {
        if (!is_loss(finding.kind))
            return;
        // Strictly less, so of several losses on one line the first told stays.
        if (!result.first || finding.line < result.first->line)
            result.first = finding;
        // The lines of past_limit were already counted as dropped ones in line().
        if (finding.kind != Kind::past_limit)
            count(finding.line);
    }
    Losses result;

private:
    void count(std::size_t line)
    {
        // Comparing with the last line alone is enough because lines arrive in rising order; 0 is
        // no line's number, so the first always counts.
        if (line != last_line_)
            ++result.lines;
        last_line_ = line;
    }
    std::size_t last_line_ = 0;
};

} // namespace

Losses losses(std::string_view bytes)
{
    LossCounter counter;
    survey(bytes, counter);
    return counter.result;
}

std::string at_line(const Finding &finding)
{
    return std::string("line ") + std::to_string(finding.line) + ": " + finding.message + " [" +
           std::string(info_of(finding.kind).name) + "]";
}

std::string past_bound_words()
{
    return "larger than " + std::to_string(max_input_bytes) + " bytes, more than a list can keep whole";
}

// Cuts after the last LF within the bound, so no line is left half kept; a first line longer than
// the bound is cut at the bound itself. With a bound of 10, "abc\ndefghijkl" becomes "abc\n".
// Returns whether anything was cut.
bool cut_to_bound(std::string &bytes)
{
    if (bytes.size() <= max_input_bytes)
        return false;
    const std::size_t last_end = bytes.rfind('\n', max_input_bytes - 1);
    bytes.resize(last_end == std::string::npos ? max_input_bytes : last_end + 1);
    return true;
}

// Matches the whole name, case included; an unknown name gives nullopt.
std::optional<Kind> kind_named(std::string_view name) noexcept
{
    for (const KindInfo &info : kinds)
        if (info.name == name)
            return info.kind;
    return std::nullopt;
}

std::string_view severity_name(Severity severity) noexcept
{
    return severity == Severity::error ? "error" : "warning";
}

Summary survey(std::string_view bytes, Observer &observer)
{
    // A fresh Surveyor for each call, so no counts or earlier computers carry over from another
    // file.
    return Surveyor{observer}.run(bytes);
}

std::vector<Finding> findings(std::string_view bytes)
{
    Collector collector;
    survey(bytes, collector);
    // A member of a local is not moved from by itself on return; without std::move the vector
    // would be copied.
    return std::move(collector.found);
}

// Puts file, line and severity first, separated by colons, as in "computers.txt:3: warning: ",
// then the message and the kind's name in brackets.
std::string compiler_style(std::string_view file, const Finding &finding)
{
    std::string out(file);
    out += ':';
    out += std::to_string(finding.line);
    out += ": ";
    out += severity_name(finding.severity);
    out += ": ";
    out += finding.message;
    out += " [";
    out += info_of(finding.kind).name;
    out += ']';
    return out;
}

} // namespace zel::survey
