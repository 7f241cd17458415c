// A list file's bytes as the tool reads them, and a stream of the same
// bytes for the library.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "ZelComputerItem.hpp"
#include "list_format.hpp"
#include "list_survey.hpp"

namespace zelcomputers {

// A stream closed when it goes: the C++ interface's own.
using FilePtr = zel::File;

// The tool holds no more input than the largest file the list can keep
// whole, and the byte that shows there is more (zel::read_bounded).
using zel::survey::max_input_bytes;

// "LABEL: larger than N bytes, more than a list can keep whole" and
// then tail, which says what became of the input.
std::string too_large(const std::string &label, std::string_view tail);

struct Input {
    std::string label;   // for messages: the path as given, or "standard input"
    std::string bytes;   // what the file holds, up to max_input_bytes
    bool cut = false;    // it holds more, which was not read
    FilePtr stream;      // the same bytes from their start, for the library
};

// Reads FILE, or standard input for "-". Throws Failure (2) with the C
// library's reason.
Input read_input(const std::string &operand);

// A scratch stream of bytes for the library. Throws Failure (2).
FilePtr stream_of_bytes(const std::string &bytes, const std::string &label);

} // namespace zelcomputers
