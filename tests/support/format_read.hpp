// The list format's own account of an input, as the tool takes it: cut
// into pieces with next_piece, each piece's text split with split_fields
// where it lies, at most ZEL_MAX_LIST_ITEMS computers. Tests and fuzz
// targets compare it with the plain algorithm.
#pragma once

#include "list_format.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltest {

inline std::vector<std::pair<std::string, std::string>> format_read(std::string_view input)
{
    std::vector<std::pair<std::string, std::string>> out; // ip, name
    while (!input.empty() && out.size() < ZEL_MAX_LIST_ITEMS) {
        const std::string_view piece = zel::format::next_piece(input);
        input.remove_prefix(piece.size());
        zel::format::LineBuffer buffer;
        if (const auto fields = zel::format::split_fields(zel::format::piece_text(piece, buffer)))
            out.emplace_back(fields->ip, fields->name);
    }
    return out;
}

} // namespace zeltest
