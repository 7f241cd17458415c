// Every request to ZelCommon failed in turn, as SQLite's malloc tests do:
// nothing crashes, nothing leaks, and the result is what the contract says.
#include "test_support.hpp"

#include <cstring>
#include <functional>

namespace zeltest {
namespace {

constexpr int kLines = 300;
constexpr long kItemRequests = 3; // the record and its two texts

std::string many_lines()
{
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\tnode-" +
                std::to_string(i) + "\n";
    return text;
}

Computers all_but(const Computers &all, long dropped)
{
    Computers out = all;
    out.erase(out.begin() + dropped);
    return out;
}

// Runs operation once to count its requests, then once for each request
// with that one failing; check sees the request number of each run.
// Returns how many failure points were run.
long sweep(const std::function<void()> &operation, const std::function<void(long)> &check)
{
    ZelDoubleReset();
    operation();
    const long requests = ZelDoubleRequests();
    EXPECT_EQ(ZelDoubleLiveBlocks(), 0) << "the clean run leaks";
    for (long failing = 1; failing <= requests; ++failing) {
        SCOPED_TRACE("request " + std::to_string(failing) + " of " + std::to_string(requests));
        ZelDoubleReset();
        ZelDoubleFailRequest(failing);
        check(failing);
        EXPECT_EQ(ZelDoubleLiveBlocks(), 0);
        if (::testing::Test::HasFailure())
            break; // one failure point tells the story
    }
    return requests;
}

class AllocationFailure : public ZelTest {
protected:
    const std::string input_ = many_lines();
    const Computers all_ = computers_of(*read_list(input_));
};

TEST_F(AllocationFailure, ReadingAnArray)
{
    std::vector<ZelComputerItem *> items(kLines);
    auto read = [&] {
        Stream stream{input_};
        int32_t count = kLines;
        EXPECT_EQ(ZelCreateComputerItemArray(stream, items.data(), &count), 1);
        return count;
    };
    const long points = sweep([&] { ZelDeleteComputerItemArray(items.data(), read()); },
                              [&](long failing) {
                                  const int32_t count = read();
                                  EXPECT_EQ(computers_of(items.data(), count),
                                            all_but(all_, (failing - 1) / kItemRequests));
                                  ZelDeleteComputerItemArray(items.data(), count);
                              });
    EXPECT_EQ(points, kItemRequests * kLines);
}

TEST_F(AllocationFailure, ReadingAList)
{
    const long points = sweep(
        [&] { List list = read_list(input_); },
        [&](long failing) {
            Stream stream{input_};
            ZelComputerList *slot = nullptr;
            const int32_t result = ZelCreateComputerList(stream, &slot);
            List list{slot};
            // The list record comes first and its array last; either failing
            // fails the call. An item's request only drops its line.
            if (failing == 1 || failing == 2 + kItemRequests * kLines) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(slot, nullptr);
                return;
            }
            ASSERT_EQ(result, 1);
            EXPECT_EQ(computers_of(*list), all_but(all_, (failing - 2) / kItemRequests));
            expect_well_formed(*list);
        });
    EXPECT_EQ(points, 2 + kItemRequests * kLines);
}

TEST_F(AllocationFailure, LayingOutAFlatImage)
{
    std::vector<unsigned char> buffer(64 * 1024);
    auto lay_out = [&] {
        Stream stream{input_};
        int32_t size = static_cast<int32_t>(buffer.size());
        return ZelText2BinComputerList(stream, buffer.data(), &size);
    };
    const long points = sweep([&] { EXPECT_EQ(lay_out(), 1); }, [&](long failing) {
        ASSERT_EQ(lay_out(), 1);
        ZelComputerList header;
        std::memcpy(&header, buffer.data(), sizeof header);
        EXPECT_EQ(computers_of(header.items, header.count),
                  all_but(all_, (failing - 1) / kItemRequests));
    });
    EXPECT_EQ(points, kItemRequests * kLines);
}

// Each edit on a list of many items; a failed one leaves the list exactly
// as it was.
TEST_F(AllocationFailure, Editing)
{
    struct Edit {
        const char *what;
        std::function<int32_t(ZelComputerList *)> run;
        Computers after;
    };
    Computers appended = all_;
    appended.emplace_back("10.9.9.9", "new");
    Computers renamed = all_;
    renamed[7].second = "a-longer-name-for-node-7";
    const Edit edits[] = {
        {"append", [](ZelComputerList *l) { return ZelAddComputerItem(l, "new", "10.9.9.9"); }, appended},
        {"rename", [](ZelComputerList *l) { return ZelAddComputerItem(l, "a-longer-name-for-node-7", "10.1.0.7"); }, renamed},
        {"remove", [](ZelComputerList *l) { return ZelRemoveComputerItem(l, "", "10.1.0.7"); }, all_but(all_, 7)},
        {"remove2", [](ZelComputerList *l) { return ZelRemoveComputerItem2(l, "NODE-7"); }, all_but(all_, 7)},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.what);
        sweep(
            [&] {
                List list = read_list(input_);
                ZelDoubleReset();
                EXPECT_EQ(edit.run(list.get()), 1);
                EXPECT_EQ(computers_of(*list), edit.after);
            },
            [&](long failing) {
                ZelDoubleFailRequest(0); // the list is read whole first
                List list = read_list(input_);
                ZelDoubleReset();
                ZelDoubleFailRequest(failing);
                EXPECT_EQ(edit.run(list.get()), 0);
                EXPECT_EQ(computers_of(*list), all_);
                expect_well_formed(*list);
            });
    }
}

} // namespace
} // namespace zeltest
