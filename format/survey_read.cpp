#include "survey_read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace zel::survey {
namespace {

// A stream of bytes, at their start, for the library. On POSIX one that
// reads them where they are (fmemopen), which takes no empty buffer: an
// empty one is a byte read past. Elsewhere a temporary file removed when
// it is closed, in the user's temporary folder: the C library's tmpfile
// writes to the root of the current drive, which a user may not write to.
zel::File stream_of(std::string_view bytes)
{
    const auto failed = [] {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "zel::survey::read");
    };
    errno = 0;
#ifdef _WIN32
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"zel", 0, name) == 0) {
        errno = EACCES;
        failed();
    }
    zel::File stream{_wfopen(name, L"w+bDT")}; // D: removed when closed; T: kept in memory if it can
    if (!stream) {
        const int code = errno;
        DeleteFileW(name);
        errno = code;
        failed();
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size() ||
        std::fflush(stream.get()) != 0 || std::fseek(stream.get(), 0, SEEK_SET) != 0)
        failed();
#else
    zel::File stream{fmemopen(bytes.empty() ? const_cast<char *>("") : const_cast<char *>(bytes.data()),
                              bytes.empty() ? 1 : bytes.size(), "rb")};
    if (!stream)
        failed();
    if (bytes.empty())
        std::fgetc(stream.get());
#endif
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

namespace {

// The length of the file a stream is open on, when it is a regular one.
std::optional<std::uintmax_t> regular_length(std::FILE *stream)
{
#ifdef _WIN32
    struct _stat64 status {};
    if (_fstat64(_fileno(stream), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG)
        return static_cast<std::uintmax_t>(status.st_size);
#else
    struct stat status {};
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode))
        return static_cast<std::uintmax_t>(status.st_size);
#endif
    return std::nullopt;
}

} // namespace

std::string file_bytes(const std::filesystem::path &file)
{
    const zel::File stream = zel::open_binary(file);
    std::string bytes;
    // A regular file is read at once, in a string of its length and a byte
    // more, which shows that it grew; what comes then, in blocks.
    if (const auto length = regular_length(stream.get());
        length && *length < std::numeric_limits<std::size_t>::max() / 2) {
        bytes.resize(static_cast<std::size_t>(*length) + 1);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream.get()));
    }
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
