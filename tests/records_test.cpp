// Making and releasing items, item arrays and lists.
#include "sweep.hpp"
#include "test_support.hpp"

#include <cstring>

namespace zeltest {
namespace {

using Records = ZelTest;

TEST_F(Records, ItemCopiesBothTexts)
{
    char name[] = "PC-A";
    char ip[] = "10.0.0.5";
    ZelComputerItem *item = ZelCreateComputerItem(name, ip);
    ASSERT_NE(item, nullptr);
    // Overwriting the caller's buffers after the call means the checks below pass only if the item
    // holds its own copies.
    name[0] = ip[0] = 'X';
    EXPECT_STREQ(item->name, "PC-A");
    EXPECT_STREQ(item->ip, "10.0.0.5");
    // One block for the record and one for each of its two texts.
    EXPECT_EQ(ZelDoubleLiveBlocks(), 3);
    ZelDeleteComputerItem(&item);
    EXPECT_EQ(item, nullptr);
}

TEST_F(Records, EmptyTextsMakeAnItem)
{
    ZelComputerItem *item = ZelCreateComputerItem("", "");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name, "");
    EXPECT_STREQ(item->ip, "");
    ZelDeleteComputerItem(&item);
}

TEST_F(Records, ItemThatCannotBeMadeLeavesNothing)
{
    for (Failing mode : {Failing::Once, Failing::FromThenOn}) {
        const long points = sweep(mode, [](const FailurePoint &at) {
            // With a known code set beforehand, a leftover error from an earlier run cannot
            // satisfy the check for ERROR_NOT_ENOUGH_MEMORY.
            SetLastError(kSentinelError);
            at.arm();
            ZelComputerItem *item = ZelCreateComputerItem("PC-A", "10.0.0.5");
            // If the armed failure was never reached, the call had all the memory it asked for, so
            // this run must release a real item.
            if (!at.fired()) {
                ASSERT_NE(item, nullptr);
                ZelDeleteComputerItem(&item);
                return;
            }
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << "ZelCommon's code stands";
        });
        EXPECT_EQ(points, 3) << "the record and its two texts";
    }
    // Both copies are tried even when the first one fails.
    ZelDoubleReset();
    // Request 1 is the record, so failing request 2 hits the first text; a total of 3 instead of 2
    // shows the second text was still requested.
    ZelDoubleFailRequest(2);
    EXPECT_EQ(ZelCreateComputerItem("PC-A", "10.0.0.5"), nullptr);
    EXPECT_EQ(ZelDoubleRequests(), 3);
}

TEST_F(Records, ReleasingThroughTheSameSlotTwiceIsHarmless)
{
    ZelComputerItem *item = ZelCreateComputerItem("a", "b");
    ZelDeleteComputerItem(&item);
    // The first call left null in the slot, so this one finds nothing to release.
    ZelDeleteComputerItem(&item);
    EXPECT_EQ(item, nullptr);

    List list = read_list("1\ta\n");
    // The list leaves its owner here, so the two explicit deletes below are the only ones.
    ZelComputerList *raw = list.release();
    ZelDeleteComputerList(&raw);
    SetLastError(kSentinelError);
    ZelDeleteComputerList(&raw);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(GetLastError(), kSentinelError);
}

TEST_F(Records, ArrayReleaseSkipsNullsAndKeepsTheArray)
{
    ZelComputerItem *items[4] = {ZelCreateComputerItem("a", "1"), nullptr,
                                 ZelCreateComputerItem("c", "3"),
                                 ZelCreateComputerItem("d", "4")};
    // A count of 3 covers "a", the null and "c"; "d" keeps its three blocks.
    ZelDeleteComputerItemArray(items, 3);
    EXPECT_EQ(items[0], nullptr);
    EXPECT_EQ(items[1], nullptr);
    EXPECT_EQ(items[2], nullptr);
    ASSERT_NE(items[3], nullptr) << "beyond the count given";
    EXPECT_EQ(ZelDoubleLiveBlocks(), 3);

    // A count of zero or below must release nothing, even though the slot holds an item.
    for (int32_t count : {0, -1, INT32_MIN}) {
        ZelDeleteComputerItemArray(&items[3], count);
        EXPECT_NE(items[3], nullptr) << count;
    }
    ZelDeleteComputerItemArray(&items[3], 1);
    EXPECT_EQ(items[3], nullptr);
}

TEST_F(Records, ListWithoutArrayReleasesOnlyItsRecord)
{
    ZelComputerList *list = list_without_array().release();
    ASSERT_NE(list, nullptr);
    ZelDeleteComputerList(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Records, ListReleaseSkipsEntriesReleasedByHand)
{
    List list = read_list("1\ta\n2\tb\n3\tc\n");
    // This nulls slot 1 while the list still counts it, so the check below reads just the first
    // entry.
    ZelDeleteComputerItem(&list->items[1]);
    EXPECT_EQ(computers_of(list->items, 1), (Computers{{"1", "a"}}));
    // The fixture proves the release of the rest.
}

} // namespace
} // namespace zeltest
