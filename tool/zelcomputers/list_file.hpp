// What a list file holds, byte for byte, beside what the library reads
// from it, and the file an edit writes: the one place that knows which
// lines the list cannot keep and which a rewrite would not give back as
// they stand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelComputerItem.hpp"
#include "list_format.hpp"
#include "list_survey.hpp"

namespace zelcomputers {

inline constexpr std::size_t max_computers = zel::format::kMaxListItems;
inline constexpr std::size_t max_line_bytes = zel::format::kMaxLineBytes;

// EF BB BF: the reader takes it for the start of the first IP address.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct LineNote {
    std::size_t line;    // from 1
    std::string what;
};

// "LABEL:LINE: WHAT".
std::string at_line(const std::string &label, const LineNote &line);

// What every command says of a file that starts with a byte-order mark
// (it is why the first IP address is not found), as check says it.
std::string mark_warning(const std::string &label);

using zel::survey::LineEnd;

// The file line by line as the list reader takes it (the list survey's
// account), and what a rewrite of its list would write otherwise.
struct Survey {
    std::size_t computers = 0;          // what the reader keeps
    bool byte_order_mark = false;
    // What a rewrite ends its lines with: CR LF when more lines end so
    // than in LF alone.
    LineEnd line_end = LineEnd::lf;
    // What the list does not keep as the file says it (long-line,
    // past-limit and nul, as check names them), in line order.
    std::vector<zel::survey::Finding> lost;
    std::optional<LineNote> first_lost; // the first line the list cannot keep
    std::optional<LineNote> first_odd;  // the first line a rewrite would not give back
    std::size_t lines_changed = 0;      // lines a rewrite writes otherwise
    std::size_t lines_gone = 0;         // lines a rewrite leaves out
    // Each line a rewrite changes or leaves out, and what of it goes
    // (lines past the list's limit as one note), up to max_named_lines;
    // the lines past those are only counted.
    std::vector<LineNote> rewritten;
    std::size_t lines_not_named = 0;
};

inline constexpr std::size_t max_named_lines = 1000;

Survey survey(std::string_view bytes);

// The list an edit starts from, with the account of the bytes it was read
// from (after the byte-order marks, when they were dropped): when
// survey.first_odd is none, the rewrite of the list as read is those bytes
// exactly.
struct ListFile {
    Survey survey;
    zel::ComputerList list;
    bool byte_order_mark_dropped = false;
};

// Reads the list of bytes from stream, which gives the same bytes from
// their start. With normalize, the list is what the rewrite can write and
// read back as it is: without the byte-order marks the file or its first
// line's IP address starts with, and without a name's trailing CRs, which
// a reader would take for the line end (a text that is nothing else is
// then empty, and the rewrite leaves its computer out). Throws Failure (2)
// if the list read is not what the bytes hold.
ListFile read_list_file(std::string_view bytes, std::FILE *stream, bool normalize);

// The list as its file: a line per computer, IP address, TAB, name and
// the line end; a computer with an empty text has no line.
std::string rewrite(const zel::ComputerList &list, LineEnd end);

} // namespace zelcomputers
