// Rewriting a list file so that it is either all old or all new.
#pragma once

#include <string>
#include <string_view>

namespace zelcomputers {

// Writes bytes to a new file beside path, flushes it to the disk and
// renames it over path, keeping path's permission bits (and, where
// allowed, its owner). A symbolic link is followed: its target is
// replaced. On failure path is as it was, the new file is gone, and
// Failure (2) names the reason.
void replace_file(const std::string &path, std::string_view bytes);

} // namespace zelcomputers
