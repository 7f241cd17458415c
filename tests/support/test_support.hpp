// What every library test shares: streams made from bytes, numbered input
// lines, lists that release themselves, lists built by hand, snapshots of a
// list, and a fixture that proves nothing leaked.
#pragma once

#include "ZelCommonDouble.h"
#include "ZelComputerItem.h"
#include "stream.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

// A value no library function sets: a call that leaves the code alone
// leaves this.
inline constexpr unsigned int kSentinelError = 0x5EED;

using Computer = std::pair<std::string, std::string>; // ip, name
using Computers = std::vector<Computer>;

inline Computers computers_of(ZelComputerItem *const *items, int32_t count)
{
    Computers out;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] == nullptr) {
            ADD_FAILURE() << "null entry at " << i << " below count " << count;
            continue;
        }
        out.emplace_back(items[i]->ip, items[i]->name);
    }
    return out;
}

struct ListDeleter {
    void operator()(ZelComputerList *list) const { ZelDeleteComputerList(&list); }
};
using List = std::unique_ptr<ZelComputerList, ListDeleter>;

inline Computers computers_of(const ZelComputerList &list)
{
    return computers_of(list.items, list.count);
}

// The list invariants every operation must keep.
inline void expect_well_formed(const ZelComputerList &list)
{
    ASSERT_GE(list.count, 0);
    if (list.items == nullptr) {
        EXPECT_EQ(list.count, 0);
        return;
    }
    for (int32_t i = 0; i < list.count; ++i)
        EXPECT_NE(list.items[i], nullptr) << "entry " << i;
    EXPECT_EQ(list.items[list.count], nullptr) << "closing entry";
    EXPECT_GE(ZelDoubleBlockSize(list.items),
              static_cast<int32_t>(sizeof(ZelComputerItem *)) * (list.count + 1));
}

inline List read_list(const std::string &text)
{
    Stream stream{text};
    ZelComputerList *list = nullptr;
    EXPECT_EQ(ZelCreateComputerList(stream, &list), 1);
    return List{list};
}

// Lines from to to - 1 of a list file: "10.0.<i / 256>.<i % 256>\thost<i>".
inline std::string numbered_lines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\thost" +
                std::to_string(i) + "\n";
    return text;
}

// A list record made by hand from a ZelCommon block, as a caller may make
// one: no array, count 0.
inline List list_without_array()
{
    auto *list = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    if (list == nullptr) {
        ADD_FAILURE() << "ZelAlloc failed";
        return List{};
    }
    list->items = nullptr;
    list->count = 0;
    return List{list};
}

// Everything a failed edit must leave as it was: the array, the count, the
// records, their name blocks and the texts.
struct Snapshot {
    explicit Snapshot(const ZelComputerList &list)
        : items(list.items), count(list.count), computers(computers_of(list))
    {
        for (int32_t i = 0; i < list.count; ++i) {
            records.push_back(list.items[i]);
            names.push_back(list.items[i] != nullptr ? list.items[i]->name : nullptr);
        }
    }
    bool operator==(const Snapshot &) const = default;

    ZelComputerItem **items;
    int32_t count;
    Computers computers;
    std::vector<ZelComputerItem *> records;
    std::vector<char *> names;
};

// Fails a test that leaves a block of ZelCommon behind, and makes each
// test start with a clean request count and no armed failure.
class ZelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZelDoubleReset();
        live_at_start_ = ZelDoubleLiveBlocks();
    }
    void TearDown() override
    {
        ZelDoubleReset();
        EXPECT_EQ(ZelDoubleLiveBlocks(), live_at_start_) << "blocks leaked";
    }

private:
    long live_at_start_ = 0;
};

} // namespace zeltest
