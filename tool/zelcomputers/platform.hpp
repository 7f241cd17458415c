// The things POSIX and Windows do differently for the tool's streams,
// made by platform_posix.cpp or platform_windows.cpp. The file operations
// of an edit are the file transaction's (transaction/).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace zelcomputers {

// First thing in main (POSIX): each of descriptors 0, 1 and 2 that is
// closed is opened on /dev/null, so that no file the tool opens becomes
// a standard stream; the way that stream is not used (standard input for
// writing, output and error for reading), so a read or write of it still
// fails as it did on the closed one. And a write past the file-size limit
// fails with EFBIG instead of ending the tool with SIGXFSZ. Ends the
// process with status 2 when /dev/null cannot be had.
void prepare_process();

// A path from the command line: on Windows its bytes are in the ANSI code
// page, as the C runtime's main receives them.
std::filesystem::path system_path(const std::string &path);

// Whether the stream is a plain file, so it can be read again from its start.
bool is_regular(std::FILE *stream);

// No CR LF translation on Windows: bytes in are bytes out.
void set_binary(std::FILE *stream);

} // namespace zelcomputers
