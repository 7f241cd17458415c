// What a list file holds, byte for byte, beside what the library reads
// from it: the one place that knows which lines the list cannot keep and
// which a rewrite would not write back as they stand.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ZelComputerItem.hpp"

namespace zelcomputers {

struct LineNote {
    std::size_t line;    // from 1
    std::string what;
};

// The file line by line as the list reader takes it: lines of up to 4095
// bytes, a TAB-separated IP address and name, at most 4096 computers.
struct Survey {
    std::size_t lines = 0;
    std::size_t computers = 0;          // what the reader keeps
    std::optional<LineNote> first_lost; // the first line the list cannot keep
    std::optional<LineNote> first_odd;  // the first line a rewrite would not give back
    std::size_t lines_changed = 0;      // lines a rewrite writes otherwise
    std::size_t lines_gone = 0;         // lines a rewrite leaves out
};

Survey survey(std::string_view bytes);

// A computer's line in a list file: IP address, TAB, name, LF.
void append_line(std::string &text, const zel::Computer &computer);

// The list as its file, a line per computer.
std::string rewrite(const zel::ComputerList &list);

// Where writing list back would not give original: none when it would be
// byte for byte the same.
std::optional<LineNote> rewrite_difference(std::string_view original,
                                           const zel::ComputerList &list,
                                           const Survey &survey);

// The list cannot hold more, nor keep a longer line.
inline constexpr std::size_t max_computers = ZEL_MAX_LIST_ITEMS;
inline constexpr std::size_t max_line_bytes = 4095;

} // namespace zelcomputers
