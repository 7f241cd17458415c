#include "survey_read.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace zel::survey {
namespace {

// A scratch stream holding bytes, at its start.
zel::File stream_of(std::string_view bytes)
{
    zel::File stream{std::tmpfile()};
    if (!stream || std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size() ||
        std::fflush(stream.get()) != 0 || std::fseek(stream.get(), 0, SEEK_SET) != 0)
        throw std::system_error(errno, std::generic_category(), "zel::survey::read");
    return stream;
}

std::string bytes_of(const std::filesystem::path &file)
{
    const zel::File stream = zel::open_binary(file);
    std::string bytes;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stream.get())) > 0;) {
        bytes.append(block, got);
        if (bytes.size() > max_input_bytes && !std::filesystem::is_regular_file(file))
            throw std::system_error(EFBIG, std::generic_category(), std::string("cannot read ") + file.string());
    }
    if (std::ferror(stream.get()))
        throw std::system_error(errno, std::generic_category(), std::string("cannot read ") + file.string());
    return bytes;
}

} // namespace

Reading read(std::string_view bytes)
{
    const zel::File stream = stream_of(bytes);
    zel::ComputerList list = zel::ComputerList::read(stream.get());
    // The library stopped where it stopped: what it took is what counts.
    const long taken = std::ftell(stream.get());
    const std::string_view read_bytes =
        taken < 0 ? bytes : bytes.substr(0, static_cast<std::size_t>(taken));
    return Reading{std::move(list), losses(read_bytes)};
}

Reading read_file(const std::filesystem::path &file)
{
    return read(bytes_of(file));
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
