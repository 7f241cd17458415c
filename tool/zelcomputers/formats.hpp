// Computers on standard output: text for people, tsv and json for programs.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ZelComputerItem.hpp"
#include "command_line.hpp"

namespace zelcomputers {

void print_computers(std::FILE *out, Format format, const std::vector<zel::Computer> &computers);

// Bytes made safe for a terminal: control bytes (below 0x20, 0x7F and the
// C1 range) and bytes that are not UTF-8 as \xNN; UTF-8 as it is.
std::string terminal_text(std::string_view bytes);

// A JSON string with its quotes; each byte from 0x80 up is the Latin-1
// code point of that value.
std::string json_string(std::string_view bytes);

} // namespace zelcomputers
