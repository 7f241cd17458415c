#include "input.hpp"

#include <cerrno>
#include <system_error>

#include "failure.hpp"
#include "platform.hpp"

namespace zelcomputers {

std::string too_large(const std::string &label, std::string_view tail)
{
    return joined(label, ": ", zel::survey::past_bound_words(), tail);
}

namespace {

void read_all(std::FILE *stream, Input &input)
{
    input.cut = zel::read_bounded(input.bytes, [stream](char *block, std::size_t size) {
        return static_cast<std::ptrdiff_t>(std::fread(block, 1, size, stream));
    });
    if (std::ferror(stream))
        throw Failure{trouble, joined("cannot read ", in_quotes(input.label), ": ", reason(errno))};
    // The library sees whole lines only.
    if (input.cut)
        zel::survey::cut_to_bound(input.bytes);
}

} // namespace

FilePtr stream_of_bytes(const std::string &bytes, const std::string &label)
{
    FilePtr scratch = zel::stream_of_bytes(bytes);
    if (!scratch)
        throw Failure{trouble, joined("cannot make a scratch copy of ", in_quotes(label), ": ",
                                      reason(errno))};
    return scratch;
}

Input read_input(const std::string &operand)
{
    Input input;
    FilePtr file;
    if (operand == "-") {
        input.label = "standard input";
        set_binary(stdin);
        read_all(stdin, input);
    } else {
        input.label = operand;
        // The C++ interface's open, which refuses a folder alike on every
        // C library; its reason in the C library's words.
        try {
            file = zel::open_binary(system_path(operand));
        } catch (const std::system_error &error) {
            throw Failure{trouble, joined("cannot open ", in_quotes(operand), ": ",
                                          reason(error.code().value()))};
        }
        read_all(file.get(), input);
    }
    // The library reads a stream of its own: the file again from its start
    // when it is a plain file read whole, else a scratch copy of what was read.
    if (file && !input.cut && is_regular(file.get()) && std::fseek(file.get(), 0, SEEK_SET) == 0)
        input.stream = std::move(file);
    else
        input.stream = stream_of_bytes(input.bytes, input.label);
    return input;
}

} // namespace zelcomputers
