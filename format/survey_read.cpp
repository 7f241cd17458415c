#include "survey_read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

namespace zel::survey {
namespace {

// A stream of bytes, at their start, for the library: read where they
// are, which outlive it.
zel::File stream_of(std::string_view bytes)
{
    errno = 0;
    zel::File stream = zel::stream_over_bytes(bytes);
    if (!stream)
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "zel::survey::read");
    return stream;
}

// What of bytes the library took from stream, which it read from their
// start: the bytes up to where it stopped.
std::string_view taken(std::string_view bytes, std::FILE *stream)
{
    const long at = std::ftell(stream);
    return at < 0 ? bytes : bytes.substr(0, std::min(bytes.size(), static_cast<std::size_t>(at)));
}

} // namespace

Reading read(std::string_view bytes)
{
    const zel::File stream = stream_of(bytes);
    zel::ComputerList list = zel::ComputerList::read(stream.get());
    // The library stopped where it stopped: what it took is what counts.
    return Reading{std::move(list), losses(taken(bytes, stream.get()))};
}

ImageReading read_image(std::string_view bytes)
{
    const zel::File stream = stream_of(bytes);
    zel::FlatImage image = zel::flat_image(stream.get(), bytes.size());
    return ImageReading{std::move(image), losses(taken(bytes, stream.get()))};
}

std::string file_bytes(const std::filesystem::path &file)
{
    const zel::File opened = zel::open_binary(file);
    // What is not a regular file comes as the C++ interface's bounded copy
    // of it (EFBIG past the bound).
    const zel::ListSource source = zel::list_source(opened.get(), file);
    std::string bytes;
    // A regular file is read at once, in a string of its length and a byte
    // more, which shows that it grew; what comes then, in blocks.
    if (source.bytes < std::numeric_limits<std::size_t>::max() / 2) {
        bytes.resize(static_cast<std::size_t>(source.bytes) + 1);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), source.stream));
    }
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, source.stream)) > 0;)
        bytes.append(block, got);
    if (std::ferror(source.stream))
        throw std::system_error(errno, std::generic_category(), std::string("cannot read ") + file.string());
    return bytes;
}

Reading read_file(const std::filesystem::path &file)
{
    return read(file_bytes(file));
}

ListError::ListError(const Losses &losses)
    : std::invalid_argument(losses.first ? at_line(*losses.first) : "no loss"), losses_(losses)
{
}

namespace {

zel::ComputerList strict(Reading reading)
{
    if (reading.losses.first)
        throw ListError(reading.losses);
    return std::move(reading.list);
}

} // namespace

zel::ComputerList read_strict(std::string_view bytes)
{
    return strict(read(bytes));
}

zel::ComputerList read_file_strict(const std::filesystem::path &file)
{
    return strict(read_file(file));
}

} // namespace zel::survey
