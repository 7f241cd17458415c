// The few things POSIX and Windows do differently for the tool's streams.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace zelcomputers {

// A path from the command line: on Windows its bytes are in the ANSI code
// page, as the C runtime's main receives them.
std::filesystem::path system_path(const std::string &path);

// fopen(path, "rb"), with the path taken as the system's own on Windows.
std::FILE *open_for_reading(const std::string &path);

// Whether the stream is a plain file, so it can be read again from its start.
bool is_regular(std::FILE *stream);

// A temporary stream, read and write, gone when closed; null with errno.
std::FILE *scratch_stream();

// No CR LF translation on Windows: bytes in are bytes out.
void set_binary(std::FILE *stream);

} // namespace zelcomputers
