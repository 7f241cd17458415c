// The read cases of tests/read_cases.txt (its format is described there),
// which the build gives this header as the string kReadCasesFile: each
// input with the computers the reader makes of it.
#pragma once

#include "test_support.hpp"

#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zeltest {

// Parses the compiled-in text into ReadCase values at run time. read_cases goes line by line: a
// heading opens a case, and the in and out lines below it add to the case opened last, so their
// order matters. Both pass through unescape, so one text line can carry tabs, newlines and NULs.
inline constexpr std::string_view kReadCasesFile =
#include "read_cases.inc"
    ;

struct ReadCase {
    std::string what;
    std::string input;
    Computers expected;
};

// GoogleTest names a case by its name.
inline void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.what;
}

inline std::string unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (const char kind = text[++i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case 'x':
            // Two hex digits make one byte: \xE9 appends 0xE9. The index ends on the second digit,
            // and the loop steps past it.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
            break;
        case '{': {
            const std::size_t close = text.find('}', i);
            // \{3}a gives aaa. The repeated character is taken as it stands, so it cannot itself
            // be an escape.
            const auto times = std::stoul(std::string(text.substr(i + 1, close - i - 1)));
            out.append(times, text.at(close + 1));
            i = close + 1;
            break;
        }
        default: out += kind; // the backslash itself
        }
    }
    return out;
}

inline std::vector<ReadCase> read_cases()
{
    std::vector<ReadCase> cases;
    std::string_view rest = kReadCasesFile;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline takes all that is left; npos + 1 would wrap to 0 and never
        // end the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.substr(0, 3) == "== ") {
            cases.push_back({std::string(line.substr(3)), {}, {}});
        } else if (line.substr(0, 2) == "in" && !cases.empty()) {
            // Several in lines join with nothing between them, so a line end must be written as
            // \n. A bare "in" adds nothing.
            cases.back().input += unescape(line.substr(line.size() > 2 ? 3 : 2));
        } else if (line.substr(0, 4) == "out " && !cases.empty()) {
            const std::string computer = unescape(line.substr(4));
            // Split only after unescaping, so that the tab may be written as \t.
            const std::size_t tab = computer.find('\t');
            cases.back().expected.emplace_back(computer.substr(0, tab), computer.substr(tab + 1));
        }
    }
    if (cases.empty())
        throw std::runtime_error("no read cases");
    return cases;
}

} // namespace zeltest
