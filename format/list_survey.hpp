// A list file's bytes, line by line, beside what the library reads from
// them: which lines become which computers, and what the reading skips,
// cuts, splits, shadows or drops. Every face that tells a user about a
// list (the tool's commands, the Python module) takes its account from
// here. Which pieces make computers is decided by list_format.hpp, the
// reader's own rules, with the line end ZelCommon's ZelChomp takes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ZelComputerItem.hpp"


namespace zel::survey {

// The largest file a list can keep whole: as many lines as it keeps
// computers, each as long as a line may be, with a CR LF. Who surveys a
// source reads no more than this, and the byte that shows there is more
// (zel::read_bounded, the C++ interface's).
inline constexpr std::size_t max_input_bytes = zel::max_list_file_bytes;

// Bytes read up to max_input_bytes and one more: when there are more, cut
// to their last whole line within the bound (what was read of a cut line
// would be a computer the file does not hold). Returns whether it cut.
bool cut_to_bound(std::string &bytes);

// What a source that held more than max_input_bytes is, in the words
// every face says it with: "larger than N bytes, more than a list can keep
// whole".
std::string past_bound_words();

enum class Severity { error, warning };

// What a finding says. Errors: the library loses or changes what the line
// says. Warnings: the list keeps the line, but it may not mean what it
// seems to.
enum class Kind {
    fields,
    extra_field,
    long_line,
    past_limit,
    nul,
    bom,
    duplicate_ip,
    same_name,
    name_is_ip,
    spaces,
    cr,
    hidden,
    not_an_address,
    not_utf8,
};

struct KindInfo {
    Kind kind;
    std::string_view name; // as the tool and the Python module name it
    Severity severity;
    std::string_view summary; // a line of the tool's help
};

inline constexpr std::array<KindInfo, 14> kinds{{
    {Kind::fields, "fields", Severity::error, "fewer than two fields: the line is skipped"},
    {Kind::extra_field, "extra-field", Severity::error, "a third field: ignored"},
    {Kind::long_line, "long-line", Severity::error, "over 4095 bytes: read as several lines"},
    {Kind::past_limit, "past-limit", Severity::error, "past the 4096th computer: dropped"},
    {Kind::nul, "nul", Severity::error, "a NUL byte: the rest of its line is lost"},
    {Kind::bom, "bom", Severity::error, "a byte-order mark: part of the first IP address"},
    {Kind::duplicate_ip, "duplicate-ip", Severity::warning, "an earlier line's IP address: found by IP first"},
    {Kind::same_name, "same-name", Severity::warning, "an earlier name, A to Z folded: found by name first"},
    {Kind::name_is_ip, "name-is-ip", Severity::warning, "a name that is another computer's IP address"},
    {Kind::spaces, "spaces", Severity::warning, "a field begins or ends with spaces"},
    {Kind::cr, "cr", Severity::warning, "a CR inside a line, or CR LF and LF mixed"},
    {Kind::hidden, "hidden", Severity::warning, "characters that list shows escaped"},
    {Kind::not_an_address, "not-an-address", Severity::warning, "neither IPv4 nor IPv6 (inet_pton)"},
    {Kind::not_utf8, "not-utf8", Severity::warning, "a field that is not UTF-8"},
}};

constexpr const KindInfo &info_of(Kind kind) noexcept
{
    return kinds[static_cast<std::size_t>(kind)];
}
static_assert([] {
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (static_cast<std::size_t>(kinds[i].kind) != i)
            return false;
    return true;
}());

std::optional<Kind> kind_named(std::string_view name) noexcept;
std::string_view severity_name(Severity severity) noexcept;

struct Finding {
    Kind kind;
    Severity severity;
    std::size_t line;          // from 1
    std::size_t related_line;  // the other line it concerns; 0 for none
    std::string message;       // the file's bytes as they are, unescaped
};

// A computer as the library reads it, its texts in the surveyed bytes.
struct Computer {
    std::size_t line;
    std::string_view ip;
    std::string_view name;
};

// One line of the file (up to and with its LF) as the reader takes it.
struct Line {
    std::size_t number;
    std::string_view text;  // without the line end ZelChomp takes
    std::size_t crs;        // the CRs of that line end
    bool has_lf;
    std::span<const Computer> computers; // those the list keeps, in order
    bool dropped;           // a piece of it would be a computer past the limit
};

enum class LineEnd { lf, crlf };

// The whole file's account.
struct Summary {
    std::size_t lines = 0;
    std::size_t computers = 0;  // the list's, as the library reads it
    bool byte_order_mark = false;
    // The more common line end (CR LF when more lines end so than in LF
    // alone): what a rewrite writes.
    LineEnd line_end = LineEnd::lf;
    std::size_t first_dropped = 0; // lines with computers past the limit
    std::size_t last_dropped = 0;
    std::size_t errors = 0;
    std::size_t warnings = 0;
};

// What a caller is told as the bytes are surveyed: every line, each before
// its findings, and the findings in line order. The lines after the first
// that gives a computer past the limit, which the reader never reaches,
// are told (as dropped when they would give one) but have no findings;
// past-limit, which names the first and the last of them, comes last.
class Observer {
public:
    // Before the first line: the file's line end, and the first line that
    // ends so (0 for none).
    virtual void begin(LineEnd, std::size_t) {}
    virtual void line(const Line &) {}
    virtual void finding(const Finding &) {}

protected:
    ~Observer() = default;
};

Summary survey(std::string_view bytes, Observer &observer);

// The findings alone, all of them.
std::vector<Finding> findings(std::string_view bytes);

// Whether a finding of this kind is of a line a list read from the bytes
// does not keep as it is written: longer than a read takes at once, past
// the list's last computer, or holding a NUL. What strict reads refuse,
// lenient ones warn of and the tool's list and find name.
constexpr bool is_loss(Kind kind) noexcept
{
    return kind == Kind::long_line || kind == Kind::past_limit || kind == Kind::nul;
}

// The lines of findings is_loss takes.
struct Losses {
    std::size_t lines = 0;               // how many
    std::optional<Finding> first;        // what the first of them is
};
Losses losses(std::string_view bytes);

// "LINE N: MESSAGE [KIND]": a finding named without its file.
std::string at_line(const Finding &finding);

// "FILE:LINE: error: MESSAGE [KIND]", as compilers say it, unescaped.
std::string compiler_style(std::string_view file, const Finding &finding);

} // namespace zel::survey
