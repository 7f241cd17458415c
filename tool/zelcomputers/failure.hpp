// How the tool stops: an exit status and the one line that explains it.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zelcomputers {

enum Status : int {
    done = 0,
    not_found = 1,   // a COMPUTER was not in the list; the others were done
    trouble = 2,     // usage, or a file or stream that failed
    cannot_keep = 3, // the file holds what the list cannot keep as it is
};

// The worse of two statuses: trouble, then cannot_keep, then not_found.
inline int worse(int a, int b)
{
    auto rank = [](int s) { return s == trouble ? 3 : s == cannot_keep ? 2 : s; };
    return rank(a) >= rank(b) ? a : b;
}

struct Failure {
    int status;
    std::string message;   // without the program name or a line end
    bool usage = false;    // followed by the pointer to --help
};

inline Failure usage_error(std::string message)
{
    return Failure{trouble, std::move(message), true};
}

// Texts appended in order: GCC 12 at -O3 warns falsely (-Wrestrict) about
// "..." + std::string, which inserts at the front.
template <class... Parts>
std::string joined(const Parts &...parts)
{
    std::string text;
    (text += ... += parts);
    return text;
}

// A path, name or argument as messages name it.
inline std::string in_quotes(std::string_view text)
{
    return joined("'", text, "'");
}

// "1 line", "2 lines".
inline std::string plural(std::size_t count, const char *one, const char *many)
{
    return joined(std::to_string(count), " ", count == 1 ? one : many);
}

// The C library's reason for errno (or for a code given).
inline std::string reason(int error_number)
{
    return std::strerror(error_number);
}

} // namespace zelcomputers
