// The characters that show nothing, or change the order or the look of the
// text around them: a name holding one would not read as what it is. The
// table is made at build time from Unicode's own data by
// hidden_characters.pl, which says which properties it takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace zel::format {

struct CodePointRange {
    char32_t first, last;
};

inline constexpr CodePointRange hidden_ranges[] = {
#include "hidden_characters.inc"
};

// The lookup below needs them in order and apart.
constexpr bool in_order(const auto &ranges)
{
    for (std::size_t i = 0; i < std::size(ranges); ++i)
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first))
            return false;
    return true;
}
static_assert(in_order(hidden_ranges));

constexpr bool hides_text(char32_t point)
{
    // The first range that starts after point; the one before it is the
    // only one that can hold it.
    const auto after = std::upper_bound(
        std::begin(hidden_ranges), std::end(hidden_ranges), point,
        [](char32_t p, const CodePointRange &range) { return p < range.first; });
    return after != std::begin(hidden_ranges) && point <= std::prev(after)->last;
}

} // namespace zel::format
