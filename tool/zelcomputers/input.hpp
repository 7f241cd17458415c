// A list file's bytes as the tool reads them, and a stream of the same
// bytes for the library.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace zelcomputers {

struct CloseFile {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

struct Input {
    std::string label;   // for messages: the path as given, or "standard input"
    std::string bytes;   // everything the file holds
    FilePtr stream;      // the same bytes from their start, for the library
};

// Reads FILE, or standard input for "-". Throws Failure (2) with the C
// library's reason.
Input read_input(const std::string &operand);

} // namespace zelcomputers
