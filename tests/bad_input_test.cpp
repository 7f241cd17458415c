// Input no well-made file holds: garbage, huge lines, huge files, failing
// streams. Nothing breaks, and what is read is what the format says.
#include "test_support.hpp"

#include <algorithm>
#include <random>

#ifdef __GLIBC__
#include <cerrno>
#endif

namespace zeltest {
namespace {

using BadInput = ZelTest;

TEST_F(BadInput, BinaryGarbage)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random{2026};
    std::string bytes(256 * 1024, '\0');
    for (char &b : bytes)
        b = static_cast<char>(random());
    List list = read_list(bytes);
    ASSERT_NE(list, nullptr);
    expect_well_formed(*list);
    // parse_line skips a run of tabs before each field and makes no item unless both fields hold
    // something, so neither text can be empty or contain a separator.
    for (const auto &[ip, name] : computers_of(*list)) {
        EXPECT_FALSE(ip.empty() || name.empty());
        EXPECT_EQ(ip.find_first_of("\t\n"), std::string::npos);
        EXPECT_EQ(name.find_first_of("\t\n"), std::string::npos);
    }
}

TEST_F(BadInput, AOneMegabyteLineIsReadInPieces)
{
    const std::string huge(1 << 20, 'n');
    // Only the first piece holds a tab; the others are single fields.
    List list = read_list("1\t" + huge + "\n2\tb\n");
    // A piece holds at most 4095 bytes: "1", the tab and 4093 of the n's. The rest of the line
    // arrives as pieces without a tab, which make no item.
    EXPECT_EQ(computers_of(*list),
              (Computers{{"1", std::string(4093, 'n')}, {"2", "b"}}));
    List without_tab = read_list(huge);
    EXPECT_EQ(without_tab->count, 0);
}

TEST_F(BadInput, AHundredThousandLines)
{
    Stream stream{numbered_lines(0, 100000)};
    ZelComputerList *raw = nullptr;
    ASSERT_EQ(ZelCreateComputerList(stream, &raw), 1);
    List list{raw};
    EXPECT_EQ(list->count, 4096);
    expect_well_formed(*list);
    EXPECT_EQ(stream.rest().substr(0, 30), numbered_lines(4097, 4099).substr(0, 30));
}

TEST_F(BadInput, OnlyTabsAndEmptyLines)
{
    List list = read_list(std::string(10000, '\t') + "\n\n\t\n" + std::string(5000, '\n'));
    EXPECT_EQ(list->count, 0);
    // Even an empty list has an array, of one null entry that closes it.
    EXPECT_EQ(list->items[0], nullptr);
}

#ifdef __GLIBC__
// A stream that gives its text, then fails.
struct FailingSource {
    std::string text;
    std::size_t at = 0;
};

ssize_t read_then_fail(void *cookie, char *buffer, size_t size)
{
    auto &source = *static_cast<FailingSource *>(cookie);
    // Returning 0 would mean end of file; -1 makes stdio set the stream's error flag, which the
    // test checks at the end.
    if (source.at == source.text.size()) {
        errno = EIO;
        return -1;
    }
    const std::size_t n = std::min(size, source.text.size() - source.at);
    source.text.copy(buffer, n, source.at);
    source.at += n;
    return static_cast<ssize_t>(n);
}

TEST_F(BadInput, AReadErrorEndsReadingAndKeepsWhatWasRead)
{
    FailingSource source{"1\ta\n2\tb\n"};
    FILE *stream = fopencookie(&source, "r", {read_then_fail, nullptr, nullptr, nullptr});
    ASSERT_NE(stream, nullptr);
    ZelComputerList *raw = nullptr;
    // A read error still counts as success: the reader just stops, and the flag on the stream is
    // the caller's only sign that the text was cut short.
    ASSERT_EQ(ZelCreateComputerList(stream, &raw), 1);
    List list{raw};
    EXPECT_EQ(computers_of(*list), (Computers{{"1", "a"}, {"2", "b"}}));
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
}
#endif

} // namespace
} // namespace zeltest
