#include "input.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "failure.hpp"
#include "platform.hpp"

namespace zelcomputers {
namespace {

std::string read_all(std::FILE *stream, const std::string &label)
{
    std::string bytes;
    char block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, stream);
        bytes.append(block, got);
        if (got < sizeof block)
            break;
    }
    if (std::ferror(stream))
        throw Failure{trouble, "cannot read '" + label + "': " + reason(errno)};
    return bytes;
}

// The library reads a stream of its own: the file again from its start
// when it is a plain file, else a scratch copy of what was read.
FilePtr stream_of(FilePtr file, const std::string &bytes, const std::string &label)
{
    if (file && is_regular(file.get()) && std::fseek(file.get(), 0, SEEK_SET) == 0)
        return file;
    FilePtr scratch(scratch_stream());
    if (!scratch)
        throw Failure{trouble, "cannot make a scratch copy of '" + label + "': " + reason(errno)};
    if (std::fwrite(bytes.data(), 1, bytes.size(), scratch.get()) != bytes.size() ||
        std::fflush(scratch.get()) != 0 || std::fseek(scratch.get(), 0, SEEK_SET) != 0)
        throw Failure{trouble, "cannot make a scratch copy of '" + label + "': " + reason(errno)};
    return scratch;
}

} // namespace

Input read_input(const std::string &operand)
{
    Input input;
    FilePtr file;
    if (operand == "-") {
        input.label = "standard input";
        set_binary(stdin);
        input.bytes = read_all(stdin, input.label);
    } else {
        input.label = operand;
        std::error_code ignored;
        // Some C libraries open a folder and fail only on reading it.
        if (std::filesystem::is_directory(system_path(operand), ignored))
            throw Failure{trouble, "cannot open '" + operand + "': " + reason(EISDIR)};
        file.reset(open_for_reading(operand));
        if (!file)
            throw Failure{trouble, "cannot open '" + operand + "': " + reason(errno)};
        input.bytes = read_all(file.get(), operand);
    }
    input.stream = stream_of(std::move(file), input.bytes, input.label);
    return input;
}

} // namespace zelcomputers
