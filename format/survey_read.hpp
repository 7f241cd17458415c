// Reads that tell what they drop, for C++ callers: the list the library
// reads from a file's bytes, with the survey's account of the lines it
// does not keep as written (list_survey.hpp's losses), or a strict read
// that refuses such a file. ZelComputerItem.hpp points here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "ZelComputerItem.hpp"
#include "list_survey.hpp"

namespace zel::survey {

struct Reading {
    zel::ComputerList list;  // what ZelCreateComputerList reads
    Losses losses;           // the lines it does not keep as written
};

// The list of bytes (a scratch stream of them, read by the library) and
// its losses. Throws as zel::ComputerList::read does.
Reading read(std::string_view bytes);

// The same for a file, read whole (no more than max_input_bytes of what is
// not a regular file: std::system_error EFBIG past that).
Reading read_file(const std::filesystem::path &file);

// The bytes read_file reads: the file opened by zel::open_binary and read
// to its end, under the same bound and with the same throws.
std::string file_bytes(const std::filesystem::path &file);

struct ImageReading {
    zel::FlatImage image;    // what ZelText2BinComputerList lays out
    Losses losses;           // the lines it does not keep as written
};

// The flat image of bytes (zel::flat_image of a scratch stream of them,
// in a buffer of their bound) and its losses.
ImageReading read_image(std::string_view bytes);

// A strict read's refusal: what() is "line N: MESSAGE [KIND]" of the
// first line not kept as written.
class ListError : public std::invalid_argument {
public:
    explicit ListError(const Losses &losses);
    const Losses &losses() const noexcept { return losses_; }

private:
    Losses losses_;
};

// The list, or ListError when a line is not kept as written.
zel::ComputerList read_strict(std::string_view bytes);
zel::ComputerList read_file_strict(const std::filesystem::path &file);

} // namespace zel::survey
