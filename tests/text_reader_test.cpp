// Reading computer list text files into arrays and lists.
#include "format_read.hpp"
#include "list_sweeps.hpp"
#include "plain_reader.hpp"
#include "read_cases.hpp"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace zeltest {
namespace {

// The cases of read_cases.txt, which the Python module's tests read too.
const std::vector<ReadCase> kParseCases = read_cases();

class ParseLines : public ZelTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ParseLines, IntoListAndArrayAlike)
{
    const ReadCase &c = GetParam();
    List list = read_list(c.input);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(computers_of(*list), c.expected);
    expect_well_formed(*list);
    EXPECT_EQ(ZelDoubleBlockSize(list->items),
              static_cast<int32_t>(sizeof(ZelComputerItem *) * (c.expected.size() + 1)))
        << "exactly n + 1 entries";

    Stream stream{c.input};
    ZelComputerItem *items[8];
    int32_t count = 8;
    ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1);
    EXPECT_EQ(computers_of(items, count), c.expected);
    ZelDeleteComputerItemArray(items, count);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseLines, ::testing::ValuesIn(kParseCases),
                         [](const auto &param) { return "case" + std::to_string(param.index); });

using ItemArray = ZelTest;

// An entry value the reader must not write over.
ZelComputerItem untouched_item{};
ZelComputerItem *const kUntouched = &untouched_item;

TEST_F(ItemArray, FullArrayDropsTheNextLineAndStopsAfterIt)
{
    Stream stream{"bad line\n1\ta\n\n2\tb\n3\tc\n4\td\n"};
    ZelComputerItem *items[3] = {kUntouched, kUntouched, kUntouched};
    int32_t count = 2;
    ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(computers_of(items, 2), (Computers{{"1", "a"}, {"2", "b"}}));
    EXPECT_EQ(items[2], kUntouched) << "no entry beyond the capacity is written";
    EXPECT_EQ(stream.rest(), "4\td\n") << "the line after the last item is dropped";
    ZelDeleteComputerItemArray(items, count);
}

TEST_F(ItemArray, UnusedEntriesAreNulled)
{
    Stream stream{"1\ta\n"};
    ZelComputerItem *items[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    int32_t count = 3;
    ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(items[1], nullptr);
    EXPECT_EQ(items[2], nullptr);
    EXPECT_EQ(items[3], kUntouched);
    ZelDeleteComputerItemArray(items, count);
}

TEST_F(ItemArray, CapacityZeroReadsAndDropsOneLine)
{
    Stream stream{"1\ta\n2\tb\n"};
    ZelComputerItem *unused = kUntouched;
    int32_t count = 0;
    ASSERT_EQ(ZelCreateComputerItemArray(stream, &unused, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(unused, kUntouched);
    EXPECT_EQ(stream.rest(), "2\tb\n");
}

TEST_F(ItemArray, NegativeCapacityIsRefusedBeforeReading)
{
    Stream stream{"1\ta\n"};
    ZelComputerItem *unused = kUntouched;
    for (int32_t capacity : {-1, INT32_MIN}) {
        int32_t count = capacity;
        SetLastError(kSentinelError);
        EXPECT_EQ(ZelCreateComputerItemArray(stream, &unused, &count), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(count, capacity);
    }
    EXPECT_EQ(unused, kUntouched);
    EXPECT_EQ(stream.rest(), "1\ta\n");
}

TEST_F(ItemArray, ItemThatCannotBeMadeSkipsItsLine)
{
    Stream stream{"1\ta\n2\tb\n3\tc\n"};
    ZelComputerItem *items[3];
    int32_t count = 3;
    ZelDoubleFailRequest(4); // the record of the second item
    ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1);
    EXPECT_EQ(computers_of(items, count), (Computers{{"1", "a"}, {"3", "c"}}));
    EXPECT_EQ(items[2], nullptr);
    ZelDeleteComputerItemArray(items, count);
}

using ListReader = ZelTest;

TEST_F(ListReader, ReadsAtMost4096ItemsAndStopsAfterTheDroppedLine)
{
    for (int lines : {4096, 4100}) {
        SCOPED_TRACE(lines);
        Stream stream{numbered_lines(0, lines)};
        ZelComputerList *raw = nullptr;
        ASSERT_EQ(ZelCreateComputerList(stream, &raw), 1);
        List list{raw};
        ASSERT_EQ(list->count, 4096);
        EXPECT_EQ(computers_of(list->items, 1), (Computers{{"10.0.0.0", "host0"}}));
        EXPECT_STREQ(list->items[4095]->name, "host4095");
        expect_well_formed(*list);
        EXPECT_EQ(stream.rest(), numbered_lines(4097, lines));
    }
}

TEST_F(ListReader, EmptyStreamGivesAnEmptyClosedList)
{
    List list = read_list("");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    ASSERT_NE(list->items, nullptr);
    EXPECT_EQ(list->items[0], nullptr);
}

TEST_F(ListReader, SlotIsOverwrittenNotReleased)
{
    ZelComputerList mine{};
    ZelComputerList *slot = &mine;
    Stream stream{"1\ta\n"};
    ASSERT_EQ(ZelCreateComputerList(stream, &slot), 1);
    EXPECT_NE(slot, &mine);
    ZelDeleteComputerList(&slot);
}

// The reader starts where the caller left the stream, a byte pushed back
// in place of the one read included, and reads as fgets would from there; lines that straddle the
// stream's buffer read whole.
TEST_F(ListReader, ReadsFromWhereTheCallerLeftTheStream)
{
    std::string input = "9.9.9.9\tskipped\n1\tfirst\n";
    Computers all{{"7", "first"}};
    for (int i = 0; i < 300; ++i) { // past several buffers' worth, at odd offsets
        input += std::to_string(i) + "\t" + std::string(static_cast<std::size_t>(i % 97), 'x') +
                 "y\n";
        all.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i % 97), 'x') + "y"});
    }
    Stream stream{input};
    char skipped[32];
    ASSERT_NE(std::fgets(skipped, sizeof skipped, stream), nullptr);
    ASSERT_EQ(std::fgetc(stream), '1');
    ASSERT_EQ(std::ungetc('7', stream), '7'); // not the byte read: held apart
    ZelComputerList *raw = nullptr;
    ASSERT_EQ(ZelCreateComputerList(stream, &raw), 1);
    List list{raw};
    EXPECT_EQ(computers_of(*list), all);
    EXPECT_EQ(stream.rest(), "");
}

// Lines of the bytes that matter (TAB, LF, CR, NUL) among others, of every
// length up to past the scan's chunks, a few longer than one read, across
// many of the stream's buffers, of the usual size and of one that holds
// several long lines: the reader gives what the plain algorithm gives,
// wherever a line falls, and so does the list format's split of a text
// where it lies, which reads no block past the text's end.
TEST_F(ListReader, AgreesWithThePlainAlgorithm)
{
    std::mt19937 random{7u};
    const char bytes[] = {'\t', '\t', '\t', '\n', '\r', '\0', 'a', 'b', '.', ' ', '\xE9'};
    std::string input;
    for (int line = 0; line < 3000; ++line) {
        if (line % 300 == 7) {
            // Longer than one read, by a tail whose item (or none) shows
            // where the read stopped.
            const std::size_t end = input.size() + 4094 + random() % 3;
            input += "L\t";
            while (input.size() < end) {
                const char byte = bytes[random() % sizeof bytes];
                input += byte == '\n' ? 'c' : byte;
            }
            input += "9\tq\n";
            continue;
        }
        for (std::size_t i = 0, length = random() % 80; i < length; ++i)
            input += bytes[random() % sizeof bytes];
        input += '\n';
    }
    const Computers expected = plain_read(input);
    ASSERT_GT(expected.size(), 1000u); // the input makes items, not only skipped lines
    EXPECT_EQ(format_read(input), expected);
    for (const std::size_t buffer : {std::size_t{0}, std::size_t{1} << 16}) {
        SCOPED_TRACE(buffer);
        Stream stream{input, buffer};
        ZelComputerList *raw = nullptr;
        ASSERT_EQ(ZelCreateComputerList(stream, &raw), 1);
        List list{raw};
        EXPECT_EQ(computers_of(*list), expected);
    }
}

// Long pieces where the stream's buffer ends: a piece taken whole from a
// buffer that holds more, a name that runs to the piece's end, a piece's
// CR whose LF is in the next piece, and lines of 4094 to 4097 bytes that
// end at, just before or just past the end of buffers of several sizes.
// The reader gives what the plain algorithm gives; a read past the
// stream's buffer or the reader's shows under the sanitizers and valgrind.
TEST_F(ListReader, LongPiecesAtTheEdgesOfTheStreamsBuffer)
{
    struct Case {
        std::string what;
        std::string input;
        std::size_t buffer;
    };
    std::vector<Case> cases = {
        {"a whole piece from a buffer that holds more", "0\ta\n1\t" + std::string(4093, 'n') + "x\tq\n",
         std::size_t{1} << 16},
        {"a piece's CR, its LF in the next piece", "1\t" + std::string(4092, 'n') + "\r\n2\tb\n",
         std::size_t{1} << 16},
    };
    for (const std::size_t buffer : {4095u, 4096u, 4097u, 8190u, 8192u, 65536u}) {
        for (const std::size_t length : {4094u, 4095u, 4096u, 4097u}) {
            // A first line that puts the long line's end at the buffer's.
            const std::size_t before = buffer % 4096 > length ? buffer % 4096 - length
                                       : buffer > length      ? buffer - length
                                                              : 0;
            std::string input = before >= 4 ? "0\t" + std::string(before - 3, 'p') + "\n" : "";
            input += "1\t" + std::string(length - 2, 'n') + "\n2\tb\n";
            cases.push_back({std::to_string(length) + "-byte line, buffer " + std::to_string(buffer),
                             input, buffer});
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Stream stream{c.input, c.buffer};
        ZelComputerList *raw = nullptr;
        ASSERT_EQ(ZelCreateComputerList(stream, &raw), 1);
        List list{raw};
        EXPECT_EQ(computers_of(*list), plain_read(c.input));
    }
}

// Fails each request a read of three lines makes in turn: the list record
// and the final array fail the call and leave nothing; an item's request
// only drops its line.
TEST_F(ListReader, EveryFailedRequestLeavesNothingOrDropsOneLine)
{
    const Computers all{{"1", "a"}, {"2", "b"}, {"3", "c"}};
    EXPECT_EQ(sweep_list_read("1\ta\n2\tb\n3\tc\n", all, Failing::Once), 1 + 3 * 3 + 1);
}

} // namespace
} // namespace zeltest
