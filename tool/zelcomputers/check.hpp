// zelcomputers check: what the list survey finds in each file, as
// compilers report (text) or as JSON, for people, editors and CI.
#pragma once

#include <string>

#include "command_line.hpp"

namespace zelcomputers {

// Says one line on standard error.
using Note = void (*)(const std::string &message);

// 0 nothing found, 1 warnings only, 3 an error; 2 for a file that cannot
// be read (the other files are checked all the same).
int run_check(const Request &request, Note note);

} // namespace zelcomputers
