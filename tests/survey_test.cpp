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
#include "survey_read.hpp"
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
    int past_limit = 0, long_lines = 0, spared = 0;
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
        // may_lose, which spares losses the survey, is never wrong to.
        const bool lost = std::any_of(seen.found.begin(), seen.found.end(),
                                      [](const auto &f) { return survey::is_loss(f.kind); });
        EXPECT_TRUE(!lost || survey::may_lose(bytes));
        spared += !survey::may_lose(bytes);
        past_limit += past > 0;
        long_lines += std::any_of(seen.found.begin(), seen.found.end(), [](const auto &f) {
            return f.kind == survey::Kind::long_line;
        });
    }
    // The random files reach both ways of losing computers.
    EXPECT_GT(past_limit, 10);
    EXPECT_GT(long_lines, 100);
    EXPECT_GT(spared, 100);
    std::printf("%d random files compared: %d past the limit, %d with a long line, %d spared the survey\n",
                files, past_limit, long_lines, spared);
}

} // namespace

namespace {

// The C++ reads that tell what they drop: the list is the library's, the
// losses the survey's, and a strict read refuses what a lenient one keeps.
TEST(SurveyRead, TellsWhatItDoesNotKeepOrRefusesIt)
{
    const std::string long_line = "10.0.0.2\t" + std::string(5000, 'x') + "\n";
    const struct {
        std::string bytes;
        std::size_t first_line, lines;
        zel::survey::Kind kind;
    } cases[] = {
        {"10.0.0.1\tone\n" + long_line, 2, 1, zel::survey::Kind::long_line},
        {std::string("1\to\0ne\n2\ttwo\n\0\n", 15), 1, 2, zel::survey::Kind::nul},
        {"no tab\n" + long_line + std::string("3\tc\0d\n", 6), 2, 2, zel::survey::Kind::long_line},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first_line);
        const zel::survey::Reading reading = zel::survey::read(c.bytes);
        zeltest::Stream stream(c.bytes);
        EXPECT_EQ(reading.list.size(), zel::ComputerList::read(stream).size());
        ASSERT_TRUE(reading.losses.first);
        EXPECT_EQ(reading.losses.first->line, c.first_line);
        EXPECT_EQ(reading.losses.first->kind, c.kind);
        EXPECT_EQ(reading.losses.lines, c.lines);
        try {
            (void)zel::survey::read_strict(c.bytes);
            ADD_FAILURE() << "the strict read took it";
        } catch (const zel::survey::ListError &refused) {
            EXPECT_EQ(std::string(refused.what()).rfind("line " + std::to_string(c.first_line) + ": ", 0), 0u)
                << refused.what();
        }
    }
    // Past the limit: the line after the 4096th computer is read and
    // dropped, the rest never read, so one line is lost.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "10.0.0.1\th" + std::to_string(i) + "\n";
    const zel::survey::Reading reading = zel::survey::read(many);
    EXPECT_EQ(reading.list.size(), 4096u);
    ASSERT_TRUE(reading.losses.first);
    EXPECT_EQ(reading.losses.first->kind, zel::survey::Kind::past_limit);
    EXPECT_EQ(reading.losses.lines, 1u);
    EXPECT_EQ(zel::survey::read_strict("10.0.0.1\tone\nno tab\n").size(), 1u);
    // The most a list keeps, in lines as long as a read takes, looked at in
    // one pass; one line more might be lost.
    std::string full;
    for (int i = 0; i < 4096; ++i)
        full += "1\t" + std::string(4092, 'n') + "\n";
    EXPECT_FALSE(zel::survey::may_lose(full));
    EXPECT_TRUE(zel::survey::may_lose(full + "1\tmore\n"));
    EXPECT_TRUE(zel::survey::may_lose("1\t" + std::string(4093, 'n') + "\n"));
    EXPECT_FALSE(zel::survey::may_lose(std::string(4095, 'n')));
    EXPECT_TRUE(zel::survey::may_lose(std::string(4096, 'n')));
    EXPECT_TRUE(zel::survey::may_lose("1\ta\n" + std::string(4096, 'n') + "\n1\tb\n"));
    EXPECT_TRUE(zel::survey::may_lose(std::string(4097, '\n')));
    EXPECT_TRUE(zel::survey::may_lose(std::string(4096, '\n') + "x"));
    EXPECT_FALSE(zel::survey::may_lose(std::string(4096, '\n')));
    EXPECT_EQ(zel::survey::read(full).list.size(), 4096u);
    // An image read tells its losses as a list read does.
    const zel::survey::ImageReading image = zel::survey::read_image("1\ta\n2\t" + std::string(5000, 'x'));
    EXPECT_EQ(image.image.view().size(), 2u); // the long line's second piece has no TAB
    ASSERT_TRUE(image.losses.first);
    EXPECT_EQ(image.losses.first->kind, zel::survey::Kind::long_line);
    EXPECT_EQ(zel::survey::read("").list.size(), 0u);
}

} // namespace
