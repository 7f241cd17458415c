// What each function asks of ZelCommon, call by call and in order: a
// deployment may bring a ZelCommon of its own, whose ZelChomp removes
// other line ends than ours, so every line read goes through ZelChomp and
// every text through ZelStrDup.
#include "ZelComputerItem.hpp"
#include "plain_reader.hpp"
#include "test_support.hpp"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zeltest {
namespace {

using namespace std::string_literals;
using Calls = std::vector<std::string>;

// Logs what run asks of ZelCommon.
Calls calls_of(const std::function<void()> &run)
{
    ZelDoubleLogCalls(1);
    run();
    ZelDoubleLogCalls(0);
    Calls out;
    for (long i = 0; i < ZelDoubleLoggedCalls(); ++i)
        out.emplace_back(ZelDoubleLoggedCall(i));
    return out;
}

// "NAME(ARGUMENTS)", as the log writes a call.
std::string call(const char *name, const std::string &arguments)
{
    std::string out = name;
    out += '(';
    out += arguments;
    out += ')';
    return out;
}

std::string alloc(std::size_t bytes)
{
    return call("ZelAlloc", std::to_string(bytes));
}

const std::string kFree = "ZelFreeAndClear(slot, null)";
const std::string kFreeArray = "ZelFreeAndClear(slot, count)";
constexpr std::size_t kEntry = sizeof(ZelComputerItem *);

// The calls that make one item of name and ip.
Calls item_calls(const std::string &name, const std::string &ip)
{
    return {alloc(sizeof(ZelComputerItem)), call("ZelStrDup", name), call("ZelStrDup", ip)};
}

Calls joined(std::initializer_list<Calls> parts)
{
    Calls out;
    for (const Calls &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

const Calls kReleaseItem = {kFree, kFree, kFree}; // name, IP address, record

// Two pieces of a line and a line that makes nothing, with CR LF ends.
const std::string kInput = "10.0.0.1\tpc-a\r\n\n"s + "2\t" + std::string(4093, 'n') + "x\tq\n";
const std::string kLongName(4093, 'n');

Calls reading_calls()
{
    return joined({
        {"ZelChomp(10.0.0.1\\tpc-a\\r\\n)"}, item_calls("pc-a", "10.0.0.1"),
        {"ZelChomp(\\n)"},
        {call("ZelChomp", "2\\t" + kLongName)}, item_calls(kLongName, "2"),
        {"ZelChomp(x\\tq\\n)"}, item_calls("q", "x"),
    });
}

class CommonCalls : public ZelTest {};

TEST_F(CommonCalls, ReadersChompEveryPieceAndCopyEveryTextWithStrDup)
{
    ZelComputerList *list = nullptr;
    Stream list_stream{kInput};
    EXPECT_EQ(calls_of([&] { ASSERT_EQ(ZelCreateComputerList(list_stream, &list), 1); }),
              joined({{alloc(sizeof(ZelComputerList))}, reading_calls(), {alloc(4 * kEntry)}}));
    EXPECT_EQ(calls_of([&] { ZelDeleteComputerList(&list); }),
              joined({kReleaseItem, kReleaseItem, kReleaseItem, {kFreeArray, kFree}}));

    ZelComputerItem *items[4];
    int32_t count = 4;
    Stream array_stream{kInput};
    EXPECT_EQ(calls_of([&] { ASSERT_EQ(ZelCreateComputerItemArray(array_stream, items, &count), 1); }),
              reading_calls());
    EXPECT_EQ(calls_of([&] { ZelDeleteComputerItemArray(items, count); }),
              joined({kReleaseItem, kReleaseItem, kReleaseItem}));

    std::vector<unsigned char> buffer(16384);
    auto size = static_cast<int32_t>(buffer.size());
    Stream image_stream{kInput};
    EXPECT_EQ(calls_of([&] { ASSERT_EQ(ZelText2BinComputerList(image_stream, buffer.data(), &size), 1); }),
              joined({reading_calls(), kReleaseItem, kReleaseItem, kReleaseItem}));
}

// A full array drops the piece after it unread by ZelChomp; a piece cut at
// a NUL is chomped as fgets text ends there.
TEST_F(CommonCalls, ADroppedPieceIsNotChompedAndANulEndsThePiecesText)
{
    ZelComputerItem *items[1];
    int32_t count = 1;
    Stream stream{"1\ta\0b\n2\tb\n3\tc\n"s};
    EXPECT_EQ(calls_of([&] { ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1); }),
              joined({{"ZelChomp(1\\ta)"}, item_calls("a", "1")}));
    EXPECT_EQ(stream.rest(), "3\tc\n");
    ZelDeleteComputerItemArray(items, count);
}

TEST_F(CommonCalls, MakingEditingAndReleasingItems)
{
    List list = read_list("1\ta\n2\tb\n");
    ZelComputerItem *item = nullptr;
    struct Case {
        const char *what;
        std::function<void()> run;
        Calls expected;
    };
    const Case cases[] = {
        {"make", [&] { item = ZelCreateComputerItem("pc-a", "10.0.0.1"); }, item_calls("pc-a", "10.0.0.1")},
        {"release", [&] { ZelDeleteComputerItem(&item); }, kReleaseItem},
        {"add a new IP address", [&] { ZelAddComputerItem(list.get(), "c", "3"); },
         joined({item_calls("c", "3"), {call("ZelRealloc", "block, " + std::to_string(4 * kEntry))}})},
        {"rename", [&] { ZelAddComputerItem(list.get(), "bee", "2"); }, {"ZelRealloc(block, 4)"}},
        {"add the same name", [&] { ZelAddComputerItem(list.get(), "bee", "2"); }, {}},
        {"find", [&] { ZelFindItem_Similar("BEE", list->items, list->count); }, {}},
        {"remove by IP address", [&] { ZelRemoveComputerItem(list.get(), "", "1"); }, kReleaseItem},
        {"remove by name", [&] { ZelRemoveComputerItem2(list.get(), "BEE"); }, kReleaseItem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(calls_of(c.run), c.expected);
    }
    EXPECT_EQ(computers_of(*list), (Computers{{"3", "c"}}));
}

// A failed first copy does not stop the second: both are tried, then the
// partly made item goes.
TEST_F(CommonCalls, BothTextsAreCopiedEvenWhenTheFirstCopyFails)
{
    ZelDoubleFailRequest(2); // the name's copy
    EXPECT_EQ(calls_of([] { EXPECT_EQ(ZelCreateComputerItem("pc-a", "10.0.0.1"), nullptr); }),
              joined({item_calls("pc-a", "10.0.0.1"), {kFree, kFree, kFree}}));
}

// A ZelCommon whose ZelChomp removes only the LF: a CR LF file gives
// names that end in CR, through every reader and the C++ interface.
class LineFeedOnlyChomp : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        ZelDoubleChompLineFeedOnly(1);
    }
};

TEST_F(LineFeedOnlyChomp, NamesKeepTheirCarriageReturns)
{
    const std::string input = "10.0.0.1\tpc-a\r\n10.0.0.2\tpc-b\r\n";
    const Computers expected{{"10.0.0.1", "pc-a\r"}, {"10.0.0.2", "pc-b\r"}};
    EXPECT_EQ(plain_read(input), expected);
    EXPECT_EQ(computers_of(*read_list(input)), expected);

    Stream array_stream{input};
    ZelComputerItem *items[2];
    int32_t count = 2;
    ASSERT_EQ(ZelCreateComputerItemArray(array_stream, items, &count), 1);
    EXPECT_EQ(computers_of(items, count), expected);
    ZelDeleteComputerItemArray(items, count);

    Stream image_stream{input};
    std::vector<unsigned char> buffer(1024);
    auto size = static_cast<int32_t>(buffer.size());
    ASSERT_EQ(ZelText2BinComputerList(image_stream, buffer.data(), &size), 1);
    ZelComputerList image;
    std::memcpy(&image, buffer.data(), sizeof image);
    EXPECT_EQ(computers_of(image), expected);

    Stream cpp_stream{input};
    const zel::ComputerList list = zel::ComputerList::read(cpp_stream);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.view()[0].name, "pc-a\r");
    Stream cpp_image_stream{input};
    const zel::FlatImage flat = zel::flat_image(cpp_image_stream, input.size());
    EXPECT_EQ(flat.view()[1].name, "pc-b\r");
}

// Once a piece: a line of two pieces is two calls, each its own piece.
TEST_F(LineFeedOnlyChomp, CalledOncePerPieceAndNothingMoreIsAssumed)
{
    const std::string input = "1\t" + std::string(4093, 'n') + "\r\n2\tb\r\n";
    ZelDoubleReset();
    ZelDoubleChompLineFeedOnly(1);
    const List list = read_list(input);
    EXPECT_EQ(ZelDoubleCalls(ZEL_DOUBLE_CHOMP), 3);
    EXPECT_EQ(ZelDoubleCalls(ZEL_DOUBLE_STRDUP), 2 * list->count);
    EXPECT_EQ(computers_of(*list), (Computers{{"1", std::string(4093, 'n')}, {"2", "b\r"}}))
        << "the second piece, CR LF, makes no item";
}

} // namespace
} // namespace zeltest
