// Adding, renaming and removing the computers of a list.
#include "test_support.hpp"

#include <cstring>

namespace zeltest {
namespace {

// The array holds pointers, so the expected block sizes follow the pointer width of the build.
constexpr int32_t kEntry = sizeof(ZelComputerItem *);

const char kThree[] = "10.0.0.1\tPC-A\n10.0.0.2\tPC-B\n10.0.0.3\tPC-C\n";

using Add = ZelTest;

TEST_F(Add, NewIpAddressAppendsWithExactlyOneResize)
{
    List list = read_list(kThree);
    // Reset after reading, so that the requests made for the list itself are not counted.
    ZelDoubleReset();
    ASSERT_EQ(ZelAddComputerItem(list.get(), "PC-D", "10.0.0.4"), 1);
    EXPECT_EQ(ZelDoubleRequests(), 4) << "an item (3) and one resize";
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.1", "PC-A"}, {"10.0.0.2", "PC-B"},
                                              {"10.0.0.3", "PC-C"}, {"10.0.0.4", "PC-D"}}));
    expect_well_formed(*list);
    // Four items and the closing null: the block has exactly five entries.
    EXPECT_EQ(ZelDoubleBlockSize(list->items), kEntry * (4 + 1)) << "no spare room";
}

TEST_F(Add, ToAListWithoutAnArray)
{
    List list = list_without_array();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ZelAddComputerItem(list.get(), "PC-A", "10.0.0.1"), 1);
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.1", "PC-A"}}));
    // One item and the closing null.
    EXPECT_EQ(ZelDoubleBlockSize(list->items), kEntry * 2);
    expect_well_formed(*list);
}

TEST_F(Add, KnownIpAddressRenamesInPlace)
{
    List list = read_list(kThree);
    ZelComputerItem *const second = list->items[1];
    // Longer, shorter, changed in case alone, then empty. The step from "x" to "X" shows that a
    // name differing only in case is still stored.
    for (const char *name : {"a-much-longer-name", "x", "X", ""}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ZelAddComputerItem(list.get(), name, "10.0.0.2"), 1);
        EXPECT_EQ(list->count, 3);
        EXPECT_EQ(list->items[1], second) << "the item keeps its place";
        EXPECT_STREQ(second->name, name);
        EXPECT_STREQ(second->ip, "10.0.0.2");
        // The name's block follows its length both ways: 19 bytes for the first name, 2 for "x"
        // and 1 for the empty one.
        EXPECT_EQ(ZelDoubleBlockSize(second->name), static_cast<int32_t>(std::strlen(name) + 1));
        expect_well_formed(*list);
    }
}

TEST_F(Add, SameNameAgainObtainsNothing)
{
    List list = read_list(kThree);
    const Snapshot before{*list};
    ZelDoubleReset();
    EXPECT_EQ(ZelAddComputerItem(list.get(), "PC-B", "10.0.0.2"), 1);
    // An equal name is seen before any block is resized, so this call would succeed even with
    // memory short.
    EXPECT_EQ(ZelDoubleRequests(), 0);
    EXPECT_EQ(Snapshot{*list}, before);
}

TEST_F(Add, SameIpAddressTwiceLeavesOneItemNamedByTheSecond)
{
    List list = read_list(kThree);
    ASSERT_EQ(ZelAddComputerItem(list.get(), "first", "10.0.0.9"), 1);
    ASSERT_EQ(ZelAddComputerItem(list.get(), "second", "10.0.0.9"), 1);
    // Three items read and one added: the second call renames the new item instead of appending a
    // fifth.
    EXPECT_EQ(list->count, 4);
    EXPECT_STREQ(list->items[3]->name, "second");
}

// Only an IP address renames: one equal to another item's name, in any
// case, is a new computer.
TEST_F(Add, IpAddressEqualToANameAppends)
{
    List list = read_list(kThree);
    // The second text differs only in case from the IP address just added, and is appended as
    // well: IP addresses are compared exactly.
    for (const char *ip : {"PC-B", "pc-b"}) {
        SCOPED_TRACE(ip);
        ASSERT_EQ(ZelAddComputerItem(list.get(), "new", ip), 1);
    }
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.1", "PC-A"}, {"10.0.0.2", "PC-B"},
                                              {"10.0.0.3", "PC-C"}, {"PC-B", "new"},
                                              {"pc-b", "new"}}));
    expect_well_formed(*list);
}

// The rename keeps the old name when its block cannot be resized, where
// storing the null result would lose the name and its block.
TEST_F(Add, FailedRenameKeepsTheOldName)
{
    List list = read_list(kThree);
    const Snapshot before{*list};
    ZelDoubleReset();
    // "renamed" is longer than "PC-B", so the name's block has to grow, and that is the request
    // made to fail.
    ZelDoubleFailRequest(1);
    EXPECT_EQ(ZelAddComputerItem(list.get(), "renamed", "10.0.0.2"), 0);
    // One request and no more: the rename does not try again or fall back to another allocation.
    EXPECT_EQ(ZelDoubleRequests(), 1);
    EXPECT_EQ(Snapshot{*list}, before);
    EXPECT_STREQ(list->items[1]->name, "PC-B");
}

// A new name taken from the item's own name block is read before the block
// moves or shrinks.
TEST_F(Add, RenameFromTheItemsOwnName)
{
    List list = read_list("10.0.0.1\tPC-A\n10.0.0.2\tbuilding-7-printer\n");
    ZelComputerItem *const item = list->items[1];
    // Offset 11 skips "building-7-", so the new name is "printer", inside the very block that is
    // to be resized. The double moves each block it resizes and poisons the old one, so a late
    // read of the source would show. The new block is 7 + 1 = 8 bytes.
    ASSERT_EQ(ZelAddComputerItem(list.get(), item->name + 11, "10.0.0.2"), 1);
    EXPECT_STREQ(item->name, "printer");
    EXPECT_EQ(ZelDoubleBlockSize(item->name), 8);

    // Offset 7 is the terminator of "printer", which makes the source an empty text that still
    // lies in the block.
    ASSERT_EQ(ZelAddComputerItem(list.get(), item->name + 7, "10.0.0.2"), 1);
    EXPECT_STREQ(item->name, "") << "the empty tail";

    ASSERT_EQ(ZelAddComputerItem(list.get(), list->items[0]->name, "10.0.0.2"), 1);
    EXPECT_STREQ(item->name, "PC-A") << "another item's name";
    ASSERT_EQ(ZelAddComputerItem(list.get(), item->name, "10.0.0.2"), 1);
    EXPECT_STREQ(item->name, "PC-A") << "the whole own name";
}

TEST_F(Add, RenameFromOwnNameSurvivesAFailedShrink)
{
    List list = read_list("10.0.0.2\tbuilding-7-printer\n");
    ZelComputerItem *const item = list->items[0];
    ZelDoubleReset();
    ZelDoubleFailRequest(1);
    // Success although the resize is refused: the shorter name fits in the block the item already
    // has. Compare FailedRenameKeepsTheOldName, where the name must grow and the call fails. The
    // block size is not checked, as the old block may stay.
    ASSERT_EQ(ZelAddComputerItem(list.get(), item->name + 11, "10.0.0.2"), 1);
    EXPECT_STREQ(item->name, "printer");
}

using Remove = ZelTest;

TEST_F(Remove, ByIpAddressClosesTheGap)
{
    List list = read_list(kThree);
    ZelComputerItem **const array = list->items;
    ZelDoubleReset();
    ASSERT_EQ(ZelRemoveComputerItem(list.get(), "ignored", "10.0.0.2"), 1);
    // Removing makes no request, so it cannot fail for lack of memory.
    EXPECT_EQ(ZelDoubleRequests(), 0);
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.1", "PC-A"}, {"10.0.0.3", "PC-C"}}));
    EXPECT_EQ(list->items, array) << "the array keeps its block";
    // Still room for three items and the closing null, though two items remain.
    EXPECT_EQ(ZelDoubleBlockSize(array), kEntry * 4);
    expect_well_formed(*list);

    // The next append resizes to exactly count + 2 entries again.
    ASSERT_EQ(ZelAddComputerItem(list.get(), "PC-D", "10.0.0.4"), 1);
    // Two items, the new one and the closing null make four entries, the same size as before the
    // append.
    EXPECT_EQ(ZelDoubleBlockSize(list->items), kEntry * 4);
    expect_well_formed(*list);
}

TEST_F(Remove, NothingFoundIsSuccessAndChangesNothing)
{
    List list = read_list(kThree);
    const Snapshot before{*list};
    EXPECT_EQ(ZelRemoveComputerItem(list.get(), "", "10.0.0.9"), 1);
    EXPECT_EQ(ZelRemoveComputerItem(list.get(), "", "PC-A"), 1) << "names do not count";
    EXPECT_EQ(ZelRemoveComputerItem2(list.get(), "PC-Z"), 1);
    EXPECT_EQ(Snapshot{*list}, before);
}

TEST_F(Remove, SimilarTakesTheFirstByNameInAnyCaseOrByIpAddress)
{
    // The second item's name equals the third item's IP address, so one text matches two items in
    // different ways.
    List list = read_list("10.0.0.1\tPC-A\n10.0.0.2\t10.0.0.3\n10.0.0.3\tPC-C\n10.0.0.1\tPC-D\n");
    ASSERT_EQ(ZelRemoveComputerItem2(list.get(), "pc-a"), 1);
    EXPECT_EQ(list->count, 3);
    ASSERT_EQ(ZelRemoveComputerItem2(list.get(), "10.0.0.3"), 1);
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.3", "PC-C"}, {"10.0.0.1", "PC-D"}}))
        << "an earlier name beats a later IP address";
    // The first item with this IP address went with "pc-a" above, so the match is now the last
    // item, PC-D.
    ASSERT_EQ(ZelRemoveComputerItem2(list.get(), "10.0.0.1"), 1);
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.3", "PC-C"}}));
    expect_well_formed(*list);
}

TEST_F(Remove, OnlyTheFirstOfEqualIpAddresses)
{
    List list = read_list("10.0.0.1\tfirst\n10.0.0.1\tsecond\n");
    ASSERT_EQ(ZelRemoveComputerItem(list.get(), "", "10.0.0.1"), 1);
    // The later duplicate stays and becomes the one that a lookup finds.
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.1", "second"}}));
}

TEST_F(Remove, TheLastItemLeavesAnEmptyClosedList)
{
    List list = read_list("10.0.0.1\tPC-A\n");
    ASSERT_EQ(ZelRemoveComputerItem2(list.get(), "PC-A"), 1);
    EXPECT_EQ(list->count, 0);
    // The array outlives its last item and still ends in a null entry, so the removal and the
    // append below work on a list with count 0.
    ASSERT_NE(list->items, nullptr);
    EXPECT_EQ(list->items[0], nullptr);
    EXPECT_EQ(ZelRemoveComputerItem(list.get(), "", "10.0.0.1"), 1);
    ASSERT_EQ(ZelAddComputerItem(list.get(), "PC-B", "10.0.0.2"), 1);
    EXPECT_EQ(computers_of(*list), (Computers{{"10.0.0.2", "PC-B"}}));
    expect_well_formed(*list);
}

} // namespace
} // namespace zeltest
