// Computers on standard output: text for people, tsv and json for programs.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ZelComputerItem.hpp"
#include "command_line.hpp"

namespace zelcomputers {

void print_computers(std::FILE *out, Format format, zel::ComputerView computers);
void print_computers(std::FILE *out, Format format, const std::vector<zel::Computer> &computers);

// Bytes made safe for a terminal, each as \xNN where it would act rather
// than show: control bytes (below 0x20, 0x7F and the C1 range in UTF-8),
// bytes that are not well-formed UTF-8 (overlong forms and code points
// above U+10FFFF included) and the characters that hide or reorder text
// (hidden_characters.hpp). Other UTF-8 as it is.
std::string terminal_text(std::string_view bytes);

// A JSON string with its quotes, in UTF-8: well-formed UTF-8 as its
// characters; each other byte NN (always 0x80 or more) as \udcNN, the lone
// low surrogate U+DC00 + NN that no character can give, so the bytes come
// back whole; U+0000 to U+001F and U+007F to U+009F as \u00XX; the
// characters terminal_text hides as \uXXXX.
std::string json_string(std::string_view bytes);

} // namespace zelcomputers
