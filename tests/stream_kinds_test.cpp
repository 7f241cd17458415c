// The reader on every kind of stream the C library makes, from wherever
// the caller left it: it gives what fgets gives from there, and leaves the
// stream where fgets would. Each stream is made twice, alike: one for the
// library, one for fgets.
#include "plain_reader.hpp"
#include "test_support.hpp"

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zeltest {
namespace {

using namespace std::string_literals;

// Lines of every sort the reader treats apart: short, CR LF, TAB runs, a
// NUL, a line longer than one piece, more than the list keeps.
std::string mixed_input()
{
    std::string text = "10.0.0.1\tpc-a\r\n\t\t10.0.0.2\t\tpc-b\tspare\nno tab\n1\ta\0b\n"s;
    text += "7\t" + std::string(5000, 'n') + "\n";
    text += numbered_lines(0, 4100);
    return text;
}

// A stream and what keeps it alive.
struct Made {
    FILE *file = nullptr;
    std::shared_ptr<void> keep;
};

using Maker = std::function<Made(const std::string &)>;

// A temporary file holding bytes, given buffer (0: the C library's own;
// _IONBF or _IOLBF as mode otherwise), at its start.
Made temporary(const std::string &bytes, int mode, std::size_t buffer)
{
    auto space = std::make_shared<std::vector<char>>(buffer == 0 ? 1 : buffer);
    FILE *file = open_scratch_file();
    if (file == nullptr)
        return {};
    if (mode != _IOFBF || buffer != 0)
        std::setvbuf(file, mode == _IONBF ? nullptr : space->data(), mode, buffer);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return {file, space};
}

struct Kind {
    const char *what;
    Maker make;
    // A stream at its end may stay there (glibc's end is sticky), and both
    // then read nothing; every other kind reads the list.
    bool may_read_nothing = false;
};

std::vector<Kind> kinds()
{
    std::vector<Kind> out = {
        {"a file", [](const std::string &b) { return temporary(b, _IOFBF, 0); }},
        {"unbuffered", [](const std::string &b) { return temporary(b, _IONBF, 0); }},
        {"line-buffered", [](const std::string &b) { return temporary(b, _IOLBF, 4096); }},
        {"a 7-byte buffer", [](const std::string &b) { return temporary(b, _IOFBF, 7); }},
        {"a 64 KiB buffer", [](const std::string &b) { return temporary(b, _IOFBF, 1 << 16); }},
        {"one byte pushed back", [](const std::string &b) {
             Made made = temporary("X" + b, _IOFBF, 0);
             std::fgetc(made.file);
             std::ungetc('Y', made.file); // not the byte read: held apart
             return made;
         }},
        {"a line pushed back", [](const std::string &b) {
             Made made = temporary("XXXX" + b, _IOFBF, 0);
             for (int i = 0; i < 4; ++i)
                 std::fgetc(made.file);
             for (const char c : "\n1\t9"s)
                 std::ungetc(c, made.file);
             return made;
         }},
        {"a seek into a line", [](const std::string &b) {
             Made made = temporary(b, _IOFBF, 0);
             std::fseek(made.file, 5, SEEK_SET);
             return made;
         }},
        {"at its end, then grown, then sought", [](const std::string &b) {
             Made made = temporary("1\tfirst\n", _IOFBF, 0);
             while (std::fgetc(made.file) != EOF) {
             }
             const long end = std::ftell(made.file);
             std::fseek(made.file, 0, SEEK_END);
             std::fwrite(b.data(), 1, b.size(), made.file);
             std::fseek(made.file, end, SEEK_SET);
             return made;
         }},
        {"wide-oriented", [](const std::string &b) {
             Made made = temporary(b, _IOFBF, 0);
             std::fwide(made.file, 1);
             std::fgetwc(made.file);
             return made;
         }},
    };
#ifndef _WIN32
    out.push_back({"at its end, then grown under it", [](const std::string &b) {
                       Made made = temporary("1\tfirst\n", _IOFBF, 0);
                       while (std::fgetc(made.file) != EOF) {
                       }
                       // Past its end, where its own offset does not move.
                       const off_t end = lseek(fileno(made.file), 0, SEEK_CUR);
                       if (pwrite(fileno(made.file), b.data(), b.size(), end) !=
                           static_cast<ssize_t>(b.size()))
                           ADD_FAILURE() << "cannot grow the file";
                       return made;
                   },
                   true});
    out.push_back({"fmemopen", [](const std::string &b) {
                       auto bytes = std::make_shared<std::string>(b);
                       return Made{fmemopen(bytes->data(), bytes->size(), "r"), bytes};
                   }});
    out.push_back({"a memstream's bytes reopened", [](const std::string &b) {
                       char *data = nullptr;
                       std::size_t size = 0;
                       FILE *writer = open_memstream(&data, &size);
                       std::fwrite(b.data(), 1, b.size(), writer);
                       std::fclose(writer);
                       std::shared_ptr<void> keep{data, std::free};
                       return Made{fmemopen(data, size, "r"), keep};
                   }});
    out.push_back({"a pipe", [](const std::string &b) {
                       int ends[2];
                       if (pipe(ends) != 0)
                           return Made{};
                       // A writer of its own: the pipe holds less than the input.
                       auto writer = std::make_shared<std::thread>([fd = ends[1], b] {
                           for (std::size_t at = 0; at < b.size();) {
                               const ssize_t put = write(fd, b.data() + at, b.size() - at);
                               if (put <= 0)
                                   break;
                               at += static_cast<std::size_t>(put);
                           }
                           close(fd);
                       });
                       std::shared_ptr<void> keep{writer.get(), [writer](void *) { writer->join(); }};
                       return Made{fdopen(ends[0], "r"), keep};
                   }});
#endif
#ifdef __GLIBC__
    out.push_back({"fopencookie, 7 bytes a read", [](const std::string &b) {
                       struct Source {
                           std::string bytes;
                           std::size_t at = 0;
                       };
                       auto source = std::make_shared<Source>(Source{b});
                       cookie_io_functions_t io{};
                       io.read = [](void *cookie, char *to, std::size_t size) -> ssize_t {
                           auto &s = *static_cast<Source *>(cookie);
                           const std::size_t n = std::min({size, std::size_t{7}, s.bytes.size() - s.at});
                           std::memcpy(to, s.bytes.data() + s.at, n);
                           s.at += n;
                           return static_cast<ssize_t>(n);
                       };
                       return Made{fopencookie(source.get(), "r", io), source};
                   }});
#endif
    return out;
}

class StreamKinds : public ZelTest {};

TEST_F(StreamKinds, TheReaderGivesWhatFgetsGivesAndStopsWhereItWould)
{
    const std::string input = mixed_input();
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.what);
        Made mine = kind.make(input);
        Made theirs = kind.make(input);
        ASSERT_NE(mine.file, nullptr);
        ASSERT_NE(theirs.file, nullptr);
        const Computers expected = plain_read(theirs.file);
        if (!kind.may_read_nothing) {
            EXPECT_GT(expected.size(), 4000u);
        }
        ZelComputerList *raw = nullptr;
        ASSERT_EQ(ZelCreateComputerList(mine.file, &raw), 1);
        List list{raw};
        EXPECT_EQ(computers_of(*list), expected);
        // Where each stopped: what the next read gives.
        char next_mine[64] = {}, next_theirs[64] = {};
        const bool more_mine = std::fgets(next_mine, sizeof next_mine, mine.file) != nullptr;
        const bool more_theirs = std::fgets(next_theirs, sizeof next_theirs, theirs.file) != nullptr;
        EXPECT_EQ(more_mine, more_theirs);
        EXPECT_STREQ(next_mine, next_theirs);
        std::fclose(mine.file);
        std::fclose(theirs.file);
    }
}

} // namespace
} // namespace zeltest
