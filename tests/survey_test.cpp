// The list survey against the library: on random files, the computers the
// survey says each line gives are, in order and byte for byte, the ones
// ZelCreateComputerList reads (through the shipped ZelCommon), and the
// findings that say a line is lost agree with what the list lacks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ZelComputerItem.h"
#include "list_survey.hpp"
#include "stream.hpp"

namespace {

namespace survey = zel::survey;

struct Seen final : survey::Observer {
    void line(const survey::Line &line) override
    {
        for (const survey::Computer &c : line.computers)
            computers.emplace_back(std::string(c.ip), std::string(c.name));
        if (line.dropped)
            dropped_lines.push_back(line.number);
    }
    void finding(const survey::Finding &finding) override { found.push_back(finding); }

    std::vector<std::pair<std::string, std::string>> computers;
    std::vector<std::size_t> dropped_lines;
    std::vector<survey::Finding> found;
};

// Bytes that the reader treats apart, glued at random; now and then a
// run long enough to split a line, or lines enough to pass the limit.
std::string random_file(std::mt19937 &random)
{
    static const char *const parts[] = {
        "10.0.0.1", "a", "PC-A", "pc-a", " ", "\t", "\t\t", "\n", "\n", "\n", "\r", "\r\n",
        std::string_view("\0", 1).data(), "\xEF\xBB\xBF", "\xE9", "\xE2\x80\x8B", "::1",
    };
    constexpr std::size_t nul_part = 12;
    std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string bytes;
    const int shape = percent(random);
    if (shape < 4) { // past the 4096th computer
        const std::size_t lines = 4770 + random() % 40; // about 4096 computers
        for (std::size_t i = 0; i < lines; ++i)
            bytes += "10.0.0." + std::to_string(i % 250) + (i % 7 == 0 ? "\n" : "\tx\n");
    }
    const std::size_t count = 1 + random() % 60;
    for (std::size_t i = 0; i < count; ++i) {
        if (percent(random) < 3)
            bytes.append(3000 + random() % 6000, 'x');
        const std::size_t p = part(random);
        if (p == nul_part)
            bytes += '\0';
        else
            bytes += parts[p];
    }
    return bytes;
}

TEST(Survey, GivesTheComputersTheLibraryReadsOnRandomFiles)
{
    std::mt19937 random(20270102);
    constexpr int files = 3000;
    int past_limit = 0, long_lines = 0;
    for (int round = 0; round < files; ++round) {
        const std::string bytes = random_file(random);
        SCOPED_TRACE(::testing::Message() << "file " << round << " of " << bytes.size() << " bytes");
        Seen seen;
        const survey::Summary summary = survey::survey(bytes, seen);

        zeltest::Stream stream(bytes);
        ZelComputerList *list = nullptr;
        ASSERT_EQ(ZelCreateComputerList(stream, &list), 1);
        std::vector<std::pair<std::string, std::string>> read;
        for (int32_t i = 0; i < list->count; ++i)
            read.emplace_back(list->items[i]->ip, list->items[i]->name);
        ZelDeleteComputerList(&list);

        ASSERT_EQ(seen.computers, read);
        EXPECT_EQ(summary.computers, read.size());
        // A past-limit finding exactly when a line gives a computer the
        // list has no room for.
        const auto past = std::count_if(seen.found.begin(), seen.found.end(), [](const auto &f) {
            return f.kind == survey::Kind::past_limit;
        });
        EXPECT_EQ(past, seen.dropped_lines.empty() ? 0 : 1);
        EXPECT_TRUE(read.size() == ZEL_MAX_LIST_ITEMS || seen.dropped_lines.empty());
        past_limit += past > 0;
        long_lines += std::any_of(seen.found.begin(), seen.found.end(), [](const auto &f) {
            return f.kind == survey::Kind::long_line;
        });
    }
    // The random files reach both ways of losing computers.
    EXPECT_GT(past_limit, 10);
    EXPECT_GT(long_lines, 100);
    std::printf("%d random files compared: %d past the limit, %d with a long line\n", files,
                past_limit, long_lines);
}

} // namespace
