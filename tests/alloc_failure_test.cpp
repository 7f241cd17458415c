// Every request to ZelCommon failed in turn, once or from then on, as
// SQLite's malloc tests do: nothing crashes, nothing leaks, and the result
// is what the contract says.
#include "list_sweeps.hpp"

#include <cstring>
#include <functional>

namespace zeltest {
namespace {

constexpr int kLines = 300;
Computers first(const Computers &all, long kept)
{
    return Computers(all.begin(), all.begin() + kept);
}

// The computers a read keeps when request `failing` fails: once, the line
// of that request is dropped; from then on, that line and all after it.
Computers read_when(const Computers &all, Failing mode, long failing_item_request)
{
    const long item = failing_item_request / kItemRequests;
    return mode == Failing::Once ? all_but(all, item) : first(all, item);
}

class AllocationFailure : public ZelTest, public ::testing::WithParamInterface<Failing> {
protected:
    const std::string input_ = numbered_lines(0, kLines);
    const Computers all_ = computers_of(*read_list(input_));
};

TEST_P(AllocationFailure, ReadingAnArray)
{
    std::vector<ZelComputerItem *> items(kLines);
    const long points = sweep(GetParam(), [&](const FailurePoint &at) {
        Stream stream{input_};
        int32_t count = kLines;
        at.arm();
        ASSERT_EQ(ZelCreateComputerItemArray(stream, items.data(), &count), 1);
        EXPECT_EQ(computers_of(items.data(), count),
                  at.fired() ? read_when(all_, GetParam(), at.request() - 1) : all_);
        ZelDeleteComputerItemArray(items.data(), count);
    });
    EXPECT_EQ(points, kItemRequests * kLines);
}

TEST_P(AllocationFailure, ReadingAList)
{
    EXPECT_EQ(sweep_list_read(input_, all_, GetParam()), 2 + kItemRequests * kLines);
}

TEST_P(AllocationFailure, LayingOutAFlatImage)
{
    std::vector<unsigned char> buffer(64 * 1024);
    const long points = sweep(GetParam(), [&](const FailurePoint &at) {
        Stream stream{input_};
        int32_t size = static_cast<int32_t>(buffer.size());
        at.arm();
        ASSERT_EQ(ZelText2BinComputerList(stream, buffer.data(), &size), 1);
        ZelComputerList header;
        std::memcpy(&header, buffer.data(), sizeof header);
        EXPECT_EQ(computers_of(header.items, header.count),
                  at.fired() ? read_when(all_, GetParam(), at.request() - 1) : all_);
    });
    EXPECT_EQ(points, kItemRequests * kLines);
}

INSTANTIATE_TEST_SUITE_P(Failing, AllocationFailure,
                         ::testing::Values(Failing::Once, Failing::FromThenOn),
                         [](const auto &param) {
                             return param.param == Failing::Once ? "Once" : "FromThenOn";
                         });

using Editing = ZelTest;

// Each edit on a list of many items: the failure points it has, and a failed
// one leaves the list exactly as it was, with ZelCommon's code.
TEST_F(Editing, EveryFailurePointLeavesTheListAsItWas)
{
    const std::string input = numbered_lines(0, kLines);
    struct Edit {
        const char *what;
        Failing mode;
        long points;
        std::function<int32_t(ZelComputerList *)> run;
    };
    auto append = [](ZelComputerList *l) { return ZelAddComputerItem(l, "new", "10.9.9.9"); };
    auto rename = [](ZelComputerList *l) {
        return ZelAddComputerItem(l, "a-longer-name-for-host7", "10.0.0.7");
    };
    auto remove = [](ZelComputerList *l) { return ZelRemoveComputerItem(l, "", "10.0.0.7"); };
    auto remove2 = [](ZelComputerList *l) { return ZelRemoveComputerItem2(l, "HOST7"); };
    const Edit edits[] = {
        {"append", Failing::Once, 4, append},   // the item's three, one resize
        {"append", Failing::FromThenOn, 4, append},
        {"rename", Failing::Once, 1, rename},   // the name's resize
        {"rename", Failing::FromThenOn, 1, rename},
        {"remove", Failing::Once, 0, remove},
        {"remove", Failing::FromThenOn, 0, remove},
        {"remove2", Failing::Once, 0, remove2},
        {"remove2", Failing::FromThenOn, 0, remove2},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(std::string(edit.what) +
                     (edit.mode == Failing::Once ? ", once" : ", from then on"));
        const long points = sweep(edit.mode, [&](const FailurePoint &at) {
            List list = read_list(input);
            const Snapshot before{*list};
            SetLastError(kSentinelError);
            at.arm();
            const int32_t result = edit.run(list.get());
            if (!at.fired()) {
                EXPECT_EQ(result, 1);
                EXPECT_NE(Snapshot{*list}, before) << "the edit changed nothing";
                return;
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
            EXPECT_EQ(Snapshot{*list}, before);
            expect_well_formed(*list);
        });
        EXPECT_EQ(points, edit.points);
    }
}

} // namespace
} // namespace zeltest
